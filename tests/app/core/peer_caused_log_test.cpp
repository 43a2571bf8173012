#include "app/core/peer_caused_log.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace ov::app {
namespace {

using namespace std::chrono_literals;

TEST(LineRate, LetsThroughSoManyLinesASecondAndThenSaysHowManyItHeldBack) {
    struct Line {
        std::chrono::milliseconds at;
        // Held back, or written after that many were held back.
        std::optional<std::uint64_t> verdict;
    };
    const Line lines[] = {
        {0ms, 0},
        {0ms, 0},
        {400ms, 0},
        {400ms, std::nullopt},
        {999ms, std::nullopt},
        // A new round from the first line a second after the last round began.
        {1000ms, 2},
        {1000ms, 0},
        {1500ms, 0},
        {1999ms, std::nullopt},
        // Quiet for a while: the round starts with the next line.
        {5000ms, 1},
        {5100ms, 0},
        {5200ms, 0},
        {5300ms, std::nullopt},
        {5999ms, std::nullopt},
        {6000ms, 2},
        {6300ms, 0},
    };
    LineRate rate(3);
    for (const Line& line : lines) {
        EXPECT_EQ(rate.admit(line.at), line.verdict) << "at " << line.at.count() << " ms";
    }
}

struct KeptLine {
    QtMsgType type;
    QString text;
};

std::vector<KeptLine>* peerLines = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext&, const QString& text) {
    peerLines->push_back({type, text});
}

class PeerCausedLogTest : public ::testing::Test {
protected:
    PeerCausedLogTest() {
        peerLines = &lines;
        previous = qInstallMessageHandler(keepLine);
    }
    ~PeerCausedLogTest() override {
        qInstallMessageHandler(previous);
        peerLines = nullptr;
    }

    std::vector<KeptLine> lines;
    QtMessageHandler previous = nullptr;
};

TEST_F(PeerCausedLogTest, AFloodWritesABoundedNumberOfLinesAndTheNextOneCountsTheRest) {
    constexpr int flood = 20'000;
    PeerCausedLog log(hostLog, 5);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < flood; ++i) log.warning(QStringLiteral("relay: 100%1 refused"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    const auto written = static_cast<long>(lines.size());
    EXPECT_GE(written, 5);
    EXPECT_LE(written, 5 * (seconds + 1));
    for (const KeptLine& line : lines) {
        EXPECT_EQ(line.type, QtWarningMsg);
        EXPECT_TRUE(line.text.startsWith(QStringLiteral("Orvane host: relay: 100%1 refused")))
            << line.text.toStdString();
    }

    // A second later the next line is written, with the count of those left out.
    std::this_thread::sleep_for(1100ms);
    const std::size_t before = lines.size();
    log.info(QStringLiteral("relay: 100%1 refused"));
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back().type, QtInfoMsg);
    // Lines written during the flood, after some were held back, counted some already.
    std::uint64_t counted = 0;
    for (const KeptLine& line : lines) {
        const QString text = line.text;
        const qsizetype open = text.indexOf(u'(');
        if (open >= 0) counted += text.mid(open + 1).section(u' ', 0, 0).toULongLong();
    }
    EXPECT_EQ(counted, static_cast<std::uint64_t>(flood - written));
    EXPECT_TRUE(lines.back().text.startsWith(QStringLiteral("Orvane host: relay: 100%1 refused")));
}

}  // namespace
}  // namespace ov::app
