/*
 * Checks what the log categories hand to Qt: a replaced message handler stores each line's type,
 * category and text, and the test compares them with the area prefixes expected.
 */
#include "app/core/log.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace ov::app {
namespace {

struct Line {
    QtMsgType type;
    QString category;
    QString text;
};

// Qt's handler is a plain function with no argument for user data, so it finds the current test's
// lines through this pointer.
std::vector<Line>* captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    captured->push_back({type, QString::fromUtf8(context.category), text});
}

class LogTest : public ::testing::Test {
protected:
    LogTest() {
        captured = &lines;
        previous = qInstallMessageHandler(capture);
    }
    // The old handler returns before the pointer is cleared, because `capture` uses it without a
    // null check.
    ~LogTest() override {
        qInstallMessageHandler(previous);
        captured = nullptr;
    }

    std::vector<Line> lines;
    QtMessageHandler previous = nullptr;
};

TEST_F(LogTest, EachLineStartsWithItsAreaAndKeepsTheMessageAsItIs) {
    // `%s` and `%n` would be taken as conversions if the message were used as a format string.
    hostLog.warning("peer said \"%s %n 100%\"");
    captureLog.warning("no display");
    audioLog.info("device gone");
    audioStoppedLog.warning("stream ended");

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "Orvane host: peer said \"%s %n 100%\"");
    EXPECT_EQ(lines[0].type, QtWarningMsg);
    EXPECT_EQ(lines[1].text, "Orvane capture: no display");
    EXPECT_EQ(lines[2].text, "Orvane audio: device gone");
    EXPECT_EQ(lines[2].type, QtInfoMsg);
    EXPECT_EQ(lines[3].text, "Orvane audio stopped: stream ended");
    for (const Line& line : lines) EXPECT_EQ(line.category, "orvane");
}

}  // namespace
}  // namespace ov::app
