// The latency label, the statistics rows and the security-code badge.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QScreen>

#include "app/session_window/latency_label.hpp"
#include "app/session_window/security_code_badge.hpp"
#include "app/session_window/stats_panel.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app {

// Kept outside the unnamed namespace below, because argument-dependent lookup for a type declared
// outside that namespace would not find it there.
void PrintTo(const StatsRow& row, std::ostream* out) {
    *out << row.label.toStdString() << ": " << row.value.toStdString();
}

namespace {

// A round-trip time in milliseconds and the label's text for it, in UTF-8.
struct LatencyCase {
    double rttMs;
    const char* title;
};

class LatencyTitle : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(LatencyTitle, RoundsToWholeMillisecondsWithoutGrouping) {
    EXPECT_EQ(LatencyLabel::titleFor(GetParam().rttMs), QString::fromUtf8(GetParam().title));
}

// 12.4 and 12.6 fall on either side of the half. 1234 must not gain the thousands separator that a
// locale may add.
INSTANTIATE_TEST_SUITE_P(Values, LatencyTitle,
                         ::testing::Values(LatencyCase{0, "0 ms"}, LatencyCase{12.4, "12 ms"},
                                           LatencyCase{12.6, "13 ms"}, LatencyCase{1234.0, "1234 ms"},
                                           LatencyCase{1234.4, "1234 ms"}));

// The argument is true for a direct connection and false for one that goes through the server.
TEST(Latency, TheKindOfConnectionPicksTheSymbolAndTheHelp) {
    EXPECT_EQ(LatencyLabel::symbolFor(true), QStringLiteral("bolt.horizontal.fill"));
    EXPECT_EQ(LatencyLabel::helpFor(true), QStringLiteral("Conexión directa entre los dos equipos"));
    EXPECT_EQ(LatencyLabel::symbolFor(false), QStringLiteral("server.rack"));
    EXPECT_EQ(LatencyLabel::helpFor(false), QStringLiteral("Conexión a través del servidor de Orvane"));
}

// Builds the expected rows in the panel's order. The labels are Spanish, so a comparison with them
// needs LANGUAGE to be "es".
std::array<StatsRow, 4> rows(const char* image, const char* bandwidth, const char* rtt, const char* decode) {
    return {{{QStringLiteral("Imagen"), QString::fromUtf8(image)},
             {QStringLiteral("Ancho de banda"), QString::fromUtf8(bandwidth)},
             {QStringLiteral("Ida y vuelta"), QString::fromUtf8(rtt)},
             {QStringLiteral("Decodificar"), QString::fromUtf8(decode)}}};
}

// The values tell cutting from rounding: 59.9 fps must read 59, while 12.36 Mbps must read 12,4
// and 3.26 ms must read 3,3, where cutting would give 12,3 and 3,2.
kit::StatsSnapshot busyStats() {
    kit::StatsSnapshot stats;
    stats.width = 2560;
    stats.height = 1440;
    stats.fps = 59.9;  // cut, not rounded
    stats.mbps = 12.36;
    stats.decode.avg = 3.26;
    stats.decode.max = 40;  // not shown
    return stats;
}

TEST(StatsRows, AFreshSessionReadsZeroInEveryRow) {
    // The round trip is passed apart from the snapshot, so it needs its own zero.
    EXPECT_EQ(statsRows(kit::StatsSnapshot::empty(), 0), rows("0×0 · 0 fps", "0,0 Mbps", "0 ms", "0,0 ms"));
}

TEST(StatsRows, NumbersAreCutOrRoundedWithADecimalCommaAndNoGroupingInSpanish) {
    EXPECT_EQ(statsRows(busyStats(), 1234.4), rows("2560×1440 · 59 fps", "12,4 Mbps", "1234 ms", "3,3 ms"));
}

TEST(StatsRows, NumbersHaveADecimalPointInEnglish) {
    // The texts are made during the call, so English is needed just around it and Spanish is back
    // before the comparison.
    qputenv("LANGUAGE", "en");
    const auto english = statsRows(busyStats(), 1234.4);
    qputenv("LANGUAGE", "es");
    const std::array<StatsRow, 4> expected{{{QStringLiteral("Image"), QStringLiteral("2560×1440 · 59 fps")},
                                            {QStringLiteral("Bandwidth"), QStringLiteral("12.4 Mbps")},
                                            {QStringLiteral("Round trip"), QStringLiteral("1234 ms")},
                                            {QStringLiteral("Decode"), QStringLiteral("3.3 ms")}}};
    EXPECT_EQ(english, expected);
}

TEST(SecurityCodeBadge, ShowsTheCodeVerbatimInTheBadgeTheTooltipAndThePopover) {
    // The second code has outer spaces and a hyphen, so trimming it or grouping its digits afresh
    // would fail the test.
    for (const QString& code : {QStringLiteral("123 456"), QStringLiteral(" 12-3456 ")}) {
        SCOPED_TRACE(code.toStdString());
        SecurityCodeBadge badge(code);
        badge.show();
        EXPECT_EQ(badge.text(), code);
        EXPECT_EQ(badge.toolTip(),
                  QStringLiteral("Cifrado de extremo a extremo. Código de seguridad: ") + code);
        // The popover starts closed, and each click then turns it over: open, closed, open.
        EXPECT_FALSE(badge.showInfo());
        badge.click();
        ASSERT_TRUE(badge.showInfo());
        // Found by its object name, which the popover has to keep for this test.
        const auto* shown = badge.popover()->findChild<QLabel*>(QStringLiteral("code"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), code);
        EXPECT_EQ(badge.popover()->width(), SecurityCodeBadge::kPopoverWidth);
        badge.click();
        EXPECT_FALSE(badge.showInfo()) << "a second click closes the popover";
        badge.click();
        EXPECT_TRUE(badge.showInfo()) << "and a third opens it again";
    }
}

TEST(SecurityCodeBadge, ThePopoverOfABadgeAtTheScreensLeftEdgeStaysOnTheScreen) {
    SecurityCodeBadge badge(QStringLiteral("123 456"));
    // The available geometry leaves out the space taken by panels and docks. In its top left
    // corner, a popover wider than the badge and centred on it would start off the screen.
    const QRect room = badge.screen()->availableGeometry();
    badge.move(room.topLeft());
    badge.show();
    badge.click();
    ASSERT_TRUE(badge.showInfo());
    EXPECT_GE(badge.popover()->frameGeometry().left(), room.left()) << "the popover is cut off";
    // The point at the badge's height is the first one below it, in screen coordinates like the
    // popover's own position.
    EXPECT_GE(badge.popover()->y(), badge.mapToGlobal(QPoint(0, badge.height())).y()) << "it opens below";
}

TEST(SecurityCodeBadge, ACodeWithMarkupOrAnAmpersandIsShownAsItIs) {
    const QString code = QStringLiteral("<b>1&2</b>");
    SecurityCodeBadge badge(code);
    badge.click();
    EXPECT_EQ(badge.popover()->findChild<QLabel*>(QStringLiteral("code"))->textFormat(), Qt::PlainText);
    // Qt buttons read a single "&" as the mark of a shortcut key, so it has to be doubled to be
    // drawn.
    EXPECT_EQ(badge.text(), QStringLiteral("<b>1&&2</b>")) << "no ampersand shortcut";
    // A tooltip that looks like rich text is drawn as such, so the code's tags must be escaped to
    // stay readable.
    EXPECT_TRUE(badge.toolTip().contains(QStringLiteral("&lt;b&gt;"))) << "the tooltip shows the markup";
}

}  // namespace
}  // namespace ov::app
