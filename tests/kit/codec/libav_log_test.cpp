/*
 * Checks that what libav and x265 report ends up in Qt's message log and not on the terminal. The
 * fixture installs a Qt message handler that appends each message to a list shared by the tests,
 * while terminalOutputOf points both standard descriptors at a temporary file for as long as a
 * callable runs. Each test then looks at both sides: the captured text has to be empty, and
 * takeLogged hands over the messages and empties the list. The first test has to run before
 * anything else makes a codec.
 */
#include "kit/codec/libav_log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kit/codec/video_encoder.hpp"
#include "tests/kit/support/encoded_clip.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace ov::kit {
namespace {

// What reached the program's log, in place of the terminal.
struct LogLine {
    QtMsgType type;
    std::string category;
    std::string text;
};
// Qt calls the handler on whichever thread logs, so `logged` is touched only under this lock.
std::mutex logMutex;
std::vector<LogLine> logged;

void keepLogLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard lock(logMutex);
    // A null category becomes an empty string, since a std::string cannot be built from a null
    // pointer.
    logged.push_back({type, context.category != nullptr ? context.category : "", text.toStdString()});
}

std::vector<LogLine> takeLogged() {
    std::lock_guard lock(logMutex);
    return std::exchange(logged, {});
}

// Everything written to standard output and standard error while `run` runs.
template <typename Run>
std::string terminalOutputOf(Run run) {
    // Text still buffered from before would otherwise be flushed into the capture and counted as
    // output of `run`.
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    // Redirecting the descriptors, not the stdio streams, also catches C libraries that write to
    // them directly. The duplicates keep the real targets for the way back.
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    run();
    // Flushed while the capture is still in place; later, the buffered text would reach the
    // terminal unseen.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    std::string output;
    // The duplicated descriptors share the capture's file offset, which the writes have moved to
    // the end.
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        output.push_back(static_cast<char>(c));
    std::fclose(capture);
    return output;
}

class LibavLog : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qInstallMessageHandler(keepLogLine);
        // Drops lines left over from before this test, so that its counts start at none.
        takeLogged();
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_ = nullptr;
};

// First in this program: nothing has made an encoder or decoder, nor asked for the routing.
TEST_F(LibavLog, MessagesBeforeAnyCodecExistsGoToTheLog) {
    const std::string output =
        terminalOutputOf([] { av_log(nullptr, AV_LOG_ERROR, "no scaler for this format\n"); });
    EXPECT_EQ(output, "");
    const std::vector<LogLine> lines = takeLogged();
    ASSERT_EQ(lines.size(), 1u);
    // The routing adds the prefix and takes off the newline that ends the libav message.
    EXPECT_EQ(lines[0].text, "Orvane codec: no scaler for this format");
}

TEST_F(LibavLog, StartingAndStoppingEncodersPrintsNothing) {
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        const std::string output = terminalOutputOf([&] { testing::encodeClip(codec, 320, 180, 3); });
        EXPECT_EQ(output, "") << rawValue(codec);
        for (const LogLine& line : takeLogged()) ADD_FAILURE() << rawValue(codec) << " logged: " << line.text;
    }
}

// x265 writes its own errors past libav's log: an odd width, which 4:2:0
// cannot hold, is refused without a word on the terminal, and the refusal
// reaches the log through libav's.
TEST_F(LibavLog, X265RefusingItsSettingsPrintsNothing) {
    EncoderSettings settings;
    settings.codec = VideoCodec::hevc;
    settings.width = 321;
    settings.height = 180;
    settings.bitrate = 1'000'000;
    const std::string output =
        terminalOutputOf([&] { EXPECT_THROW(VideoEncoder encoder(settings), VideoCodecError); });
    EXPECT_EQ(output, "");
    EXPECT_FALSE(takeLogged().empty());
}

TEST_F(LibavLog, WarningsAndWorseGoToTheLogAndNothingElse) {
    routeLibavLog();
    const std::string output = terminalOutputOf([] {
        av_log(nullptr, AV_LOG_INFO, "statistics nobody asked for\n");
        av_log(nullptr, AV_LOG_WARNING, "the stream is odd: %d\n", 42);
        av_log(nullptr, AV_LOG_ERROR, "the stream is broken\n");
        av_log(nullptr, AV_LOG_VERBOSE, "more detail\n");
    });
    EXPECT_EQ(output, "");
    const std::vector<LogLine> lines = takeLogged();
    // libav's levels grow as severity falls: error is 16, warning 24, info 32 and verbose 40. Only
    // the two up to 24 come through.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Orvane codec: the stream is odd: 42");
    EXPECT_EQ(lines[1].text, "Orvane codec: the stream is broken");
    for (const LogLine& line : lines) {
        EXPECT_EQ(line.type, QtWarningMsg);
        EXPECT_EQ(line.category, "orvane");
    }
}

}  // namespace
}  // namespace ov::kit
