// Panels whose content grows after they were placed stay on the screen: at
// their corner while they are where they were put, inside the usable area
// once dragged elsewhere; long names are shortened, not let run.
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/shown_text.hpp"
#include "app/panels/received_files_view.hpp"
#include "app/panels/sharing_view.hpp"
#include "tests/app/panels/panel_rig.hpp"
#include "tests/kit/support/qrect_printer.hpp"

namespace ov::app::testing {
namespace {

// The margin of the panels at the top right from the area's right edge.
constexpr int rightMargin = 16;

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether `window`, settled, lies inside the usable area with its right edge `margin` in.
bool atTheRightEdge(const QWidget& window, int margin) {
    const QRect frame = window.frameGeometry();
    return available().contains(frame) && available().right() - frame.right() == margin;
}

class PanelsOnScreen : public OnlinePanelsTest {
protected:
    void received(std::vector<std::string> names) {
        rig.engine().onFilesReceived(HostService::filesFolder().toStdString(), std::move(names));
        PanelRig::deliver();
    }
    void downloaded(std::vector<std::string> names) {
        rig.engine().onFilesDownloaded(std::move(names));
        PanelRig::deliver();
    }
    QWidget& filesWindow() { return *rig.panels().receivedFiles().window(); }
};

// Each notice makes the panel wider or taller than the one before.
TEST_F(PanelsOnScreen, TheReceivedFilesPanelGrowsFromItsCornerWithEveryLongerNotice) {
    const std::string longName = std::string(300, 'x') + ".pdf";
    struct Step {
        const char* what;
        std::function<void()> notice;
    };
    const Step steps[] = {
        {"a short download", [&] { downloaded({"a.txt"}); }},
        {"a short batch received", [&] { received({"informe.pdf"}); }},
        {"a long name received", [&] { received({longName}); }},
        {"long names downloaded",
         [&] {
             downloaded({longName, std::string(300, 'y')});
         }},
        {"the folder not opened",
         [&] {
             rig.desktopShowsFiles = false;
             viewOf<ReceivedFilesView>(rig.panels().receivedFiles())->revealButton()->click();
             PanelRig::deliver();
         }},
    };
    int widest = 0;
    for (const Step& step : steps) {
        step.notice();
        ASSERT_TRUE(rig.panels().receivedFiles().isVisible()) << step.what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&filesWindow()));
        EXPECT_TRUE(eventually([&] { return atTheRightEdge(filesWindow(), rightMargin); }))
            << step.what << ": " << ::testing::PrintToString(filesWindow().frameGeometry()) << " on "
            << ::testing::PrintToString(available());
        EXPECT_EQ(filesWindow().y(), available().y() + 76) << step.what;
        expectRoomForEveryText(filesWindow());
        widest = std::max(widest, filesWindow().width());
    }
    // The panel did grow, and kept its texts to their columns.
    EXPECT_GT(widest, 400);
    EXPECT_LT(widest, available().width() / 3);
    keep(filesWindow().grab().toImage(), QStringLiteral("received-files-grown"));
}

TEST_F(PanelsOnScreen, TheSharingPanelWithTheLongestNameStaysAtItsCorner) {
    // A viewer's label as long as one is shown, in wide letters.
    incoming("s1", std::string(static_cast<std::size_t>(maxShownName), 'W'));
    rig.host().accept();
    connected(true);
    ASSERT_TRUE(rig.panels().sharing().isVisible());
    QWidget& window = *rig.panels().sharing().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(eventually([&] { return atTheRightEdge(window, rightMargin); }))
        << ::testing::PrintToString(window.frameGeometry()) << " on "
        << ::testing::PrintToString(available());
    EXPECT_EQ(window.y(), available().y() + 12);
    expectRoomForEveryText(window);
    EXPECT_LT(window.width(), available().width() / 3);
    keep(window.grab().toImage(), QStringLiteral("sharing-long-name"));
}

// A panel's content that grows while it is shown: at its corner it grows
// from there; dragged close to the right edge, it is kept inside the area
// instead of going back to its corner.
TEST(FloatingPanel, ContentThatGrowsKeepsThePanelOnTheScreen) {
    QPointer<QLabel> label;
    FloatingPanel panel(
        [&label] {
            label = new QLabel(QStringLiteral("Corto"));
            return label;
        },
        receivedFilesPosition);
    panel.present();
    QWidget& window = *panel.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(eventually([&] { return atTheRightEdge(window, rightMargin); }));

    label->setText(QString(80, u'W'));
    EXPECT_TRUE(eventually([&] { return atTheRightEdge(window, rightMargin) && window.width() > 400; }))
        << ::testing::PrintToString(window.frameGeometry()) << " on "
        << ::testing::PrintToString(available());
    EXPECT_EQ(window.y(), available().y() + 76);

    label->setText(QStringLiteral("Corto"));
    ASSERT_TRUE(eventually([&] { return atTheRightEdge(window, rightMargin) && window.width() < 100; }));
    const QPoint grab(4, window.height() / 2);
    const QPoint by(rightMargin - 2, 300);
    QTest::mousePress(&window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&window, grab + by);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, grab + by);
    ASSERT_TRUE(eventually([&] { return atTheRightEdge(window, 2); }));
    const int top = window.y();

    label->setText(QString(80, u'W'));
    EXPECT_TRUE(eventually([&] { return atTheRightEdge(window, 0) && window.width() > 400; }))
        << ::testing::PrintToString(window.frameGeometry()) << " on "
        << ::testing::PrintToString(available());
    EXPECT_EQ(window.y(), top);
}

}  // namespace
}  // namespace ov::app::testing
