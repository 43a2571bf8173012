// The three panels of demo mode on the screen: their places, widths, texts
// and window kind, kept as pictures among the build's artefacts.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/core/demo_code.hpp"
#include "app/host/host_demo.hpp"
#include "app/panels/incoming_view.hpp"
#include "app/panels/panel_window.hpp"
#include "app/panels/received_files_view.hpp"
#include "app/panels/sharing_view.hpp"
#include "app/theme/brand.hpp"
#include "tests/app/panels/panel_rig.hpp"
#include "tests/app/panels/x_keyboard.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Starts each test with all three panels of demo mode already on the screen.
class DemoPanels : public ::testing::Test {
protected:
    void SetUp() override {
        // The variables choose what the demo shows, so they are set before startDemo.
        qputenv("OV_DEMO_INCOMING", "lucia@ejemplo.com");
        qputenv("OV_DEMO_SHARING", "Marcos");
        qputenv("OV_DEMO_AUDIO", "1");
        qputenv("OV_DEMO_DOWNLOADED", "Marcos");
        rig.host().startDemo(QStringLiteral("123456789"));
        for (const FloatingPanel* panel : panels()) {
            ASSERT_TRUE(panel->window());
            // Places, pixels and focus mean something only once the X server has shown the window,
            // so no test begins before that.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        }
    }
    // The environment belongs to the whole process: variables left behind would reach the tests
    // that run after this one.
    void TearDown() override {
        for (const char* name :
             {"OV_DEMO_INCOMING", "OV_DEMO_SHARING", "OV_DEMO_AUDIO", "OV_DEMO_DOWNLOADED"}) {
            qunsetenv(name);
        }
    }

    // The pointers refer to panels owned by the rig and are good for as long as it lives.
    std::array<const FloatingPanel*, 3> panels() {
        return {&rig.panels().incoming(), &rig.panels().sharing(), &rig.panels().receivedFiles()};
    }

    PanelRig rig;
};

TEST_F(DemoPanels, ShowTheirTextsAtTheirPlacesOnTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget& incoming = *rig.panels().incoming().window();
    QWidget& sharing = *rig.panels().sharing().window();
    QWidget& files = *rig.panels().receivedFiles().window();

    EXPECT_EQ(incoming.width(), IncomingView::kWidth);
    // The expected place is worked out from the window's actual size, so it holds whatever height
    // the texts and fonts give the panel.
    EXPECT_EQ(incoming.pos(), incomingPosition(available, incoming.size()));
    EXPECT_EQ(sharing.pos(), sharingPosition(available, sharing.size()));
    EXPECT_EQ(files.pos(), receivedFilesPosition(available, files.size()));
    // The two cards at the top right share their right edge and do not overlap.
    EXPECT_EQ(sharing.geometry().right(), files.geometry().right());
    // QRect::bottom() is the last row inside the rectangle. A card from row 16 that is 100 high
    // has its bottom at 115, and one that starts at 116 touches it without overlapping.
    EXPECT_LT(sharing.geometry().bottom(), files.geometry().top());

    const QStringList incomingTexts = visibleTexts(incoming);
    for (const char* text : {"lucia@ejemplo.com", "quiere conectarse a este equipo", "Verá tu pantalla",
                             "Solo acepta si conoces a esta persona."}) {
        EXPECT_TRUE(incomingTexts.contains(QString::fromUtf8(text))) << text;
    }
    // Demo mode has the permission: no warning.
    EXPECT_FALSE(viewOf<IncomingView>(rig.panels().incoming())->permissionRow()->isVisibleTo(&incoming));

    const QStringList sharingTexts = visibleTexts(sharing);
    // The name goes through isolated() because the label holds it in that form; the bare name
    // joined to the sentence would not match.
    for (const QString& text : {isolated(u"Marcos"_s) + u" está viendo este equipo"_s,
                                QStringLiteral("Conexión directa"), QString::fromLatin1(demoSecurityCode),
                                QStringLiteral("Se está enviando el sonido de este equipo")}) {
        EXPECT_TRUE(sharingTexts.contains(text)) << text.toStdString();
    }

    const QStringList fileTexts = visibleTexts(files);
    EXPECT_TRUE(fileTexts.contains(isolated(u"Marcos"_s) + u" ha descargado 2 archivos de este equipo"_s))
        << fileTexts.join(u'|').toStdString();
    QStringList shownNames;
    // Each name is isolated by itself and the commas are added afterwards, so the separators lie
    // outside the isolated parts.
    for (const QString& name : demoDownloadedNames()) shownNames << isolated(name);
    EXPECT_TRUE(fileTexts.contains(shownNames.join(QStringLiteral(", "))));

    // The screen itself shows the sharing panel's green dot where the panel was put.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // Kept before the checks on the dot, so the picture is there to look at when they fail.
    keep(screen, QStringLiteral("demo-screen"));
    const QWidget* dot = nullptr;
    for (const QWidget* child : sharing.findChildren<QWidget*>()) {
        // The dot is recognised by its size alone, so another child of 9 by 9 pixels in this panel
        // would make the choice ambiguous.
        if (child->size() == QSize(9, 9)) dot = child;
    }
    ASSERT_TRUE(dot);
    // Pixels 0 to 8 make up each side, so 4 is the middle one, away from the blended edge of the
    // circle. The global point is used directly as a pixel of the picture, which needs a screen
    // scale of 1.
    const QPoint dotCentre = dot->mapToGlobal(QPoint(4, 4));
    EXPECT_EQ(screen.pixelColor(dotCentre).rgb(), Brand::online().rgb());

    // Every text has the room it asks for: none is squeezed by a stale size.
    for (const QWidget* panel : {&incoming, &sharing, &files}) expectRoomForEveryText(*panel);

    // These are drawn by the widgets themselves, unlike the screen picture, which shows what the X
    // server has.
    keep(incoming.grab().toImage(), QStringLiteral("incoming-panel"));
    keep(sharing.grab().toImage(), QStringLiteral("sharing-panel"));
    keep(files.grab().toImage(), QStringLiteral("received-files-panel"));
}

TEST_F(DemoPanels, AreFramelessToolWindowsOnTopOfEveryDesktopThatTakeNoFocus) {
    for (const FloatingPanel* panel : panels()) {
        const QWidget& window = *panel->window();
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The server has the property once it has read the panels' requests.
        EXPECT_TRUE(eventually([&] {
            // All 32 bits set is the value by which a window asks to be on every desktop.
            return windowCardinal(testXDisplay(), window.winId(), "_NET_WM_DESKTOP") == 0xFFFFFFFFU;
        }));
    }
    // Leaves time for a late activation to arrive; checked at once, the absence of an active
    // window would prove little.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), nullptr);

    // Demo mode gives the incoming panel the keyboard after two seconds.
    rig.clock.advance(2s);
    EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == rig.panels().incoming().window(); }));
}

TEST_F(DemoPanels, APanelShownAgainIsTheSameWindowBackInItsPlaceWithFreshContent) {
    QWidget* window = rig.panels().sharing().window();
    const QPoint place = window->pos();
    const SharingView* before = viewOf<SharingView>(rig.panels().sharing());
    // Moves the window 300 to the left and 200 down, as a user's drag might. The move must have
    // taken effect before hiding, or the return to its place would not be tested.
    window->move(place - QPoint(300, -200));
    ASSERT_TRUE(eventually([&] { return window->pos() != place; }));

    rig.panels().hideSharing();
    EXPECT_FALSE(window->isVisible());
    rig.panels().showSharing();
    EXPECT_EQ(rig.panels().sharing().window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), place);
    // The window is kept but its view is built anew. The old pointer is only compared, since its
    // view may be gone by now.
    EXPECT_NE(viewOf<SharingView>(rig.panels().sharing()), before);
}

// The window is made by the factory when the panel is first needed, and hiding must not be what
// calls it.
TEST(FloatingPanel, HidingOneNeverShownDoesNothing) {
    FloatingPanel panel([] { return new QWidget; }, sharingPosition);
    panel.hide();
    EXPECT_EQ(panel.window(), nullptr);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace ov::app::testing

namespace ov::app::testing {
namespace {

TEST_F(DemoPanels, ADraggedBackgroundMovesThePanel) {
    QWidget* window = rig.panels().sharing().window();
    const QPoint place = window->pos();
    // The card's margin is background: no control lies there.
    const QPoint grab(4, window->height() / 2);
    const QWidget* under = window->childAt(grab);
    // Either no child lies under the point or one that is not a button; a button there would take
    // the press for itself.
    ASSERT_FALSE(under && under->inherits("QAbstractButton"));
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    // The pointer travels 200 left and 150 down from the grab point, and the window must end up
    // moved by the same amount.
    QTest::mouseMove(window, grab + QPoint(-200, 150));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grab + QPoint(-200, 150));
    EXPECT_TRUE(eventually([&] { return window->pos() == place + QPoint(-200, 150); }));
}

}  // namespace
}  // namespace ov::app::testing
