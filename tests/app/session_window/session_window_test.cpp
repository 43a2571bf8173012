// The session window over a session whose engine is a fake: its layers,
// the overlay's buttons, control, drops and the end of the session.
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <algorithm>

#include "app/core/shown_text.hpp"
#include "app/session_window/drop_hint.hpp"
#include "app/session_window/latency_label.hpp"
#include "app/session_window/remote_screen_view.hpp"
#include "app/session_window/security_code_badge.hpp"
#include "app/session_window/session_overlay.hpp"
#include "app/session_window/session_status_group.hpp"
#include "app/session_window/stats_panel.hpp"
#include "app/theme/remote_id_format.hpp"
#include "kit/display/frame_sink.hpp"
#include "kit/frames/pixel_buffer.hpp"
#include "tests/app/session_window/window_rig.hpp"
#include "tests/kit/support/qrect_printer.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app::testing {
namespace {

using State = ViewerSession::State;
using Engine = bindings::ViewerDelegate;

// Expected both after the first loss and after a retry that follows the give-up, so the attempts
// count from 1 again.
const QString reconnecting1 = QStringLiteral("Se ha perdido la conexión. Reconectando… (intento 1)");

// The name is optional: only a missing one falls back to the remote ID in groups of three, while
// an empty one is taken as it is.
TEST(SessionWindowTitle, NamesTheSessionOrTheGroupedRemoteID) {
    EXPECT_EQ(SessionWindow::titleFor(QStringLiteral("Oficina"), QStringLiteral("123456789")),
              QStringLiteral("Oficina"));
    EXPECT_EQ(SessionWindow::titleFor(QString(), QStringLiteral("123456789")), QString())
        << "an empty name is still the name";
    EXPECT_EQ(SessionWindow::titleFor(std::nullopt, QStringLiteral("123456789")),
              QStringLiteral("Equipo 123 456 789"));
    const QString longName(1000, u'x');
    const QString cut = SessionWindow::titleFor(longName, QStringLiteral("123456789"));
    // An upper bound and the first letters are enough here; how the end of a cut name is marked is
    // left open.
    EXPECT_LE(cut.size(), maxShownName);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("xxxxxxxxxx")));
    // The host's owner named it: nothing in the name turns the title around or breaks it.
    EXPECT_EQ(SessionWindow::titleFor(QStringLiteral("Ofi\u200Bcina\u202E anaipmiL\u2028"),
                                      QStringLiteral("123456789")),
              QStringLiteral("Oficina anaipmiL"));
    EXPECT_EQ(SessionWindow::subtitleFor(QStringLiteral("123456789")), QStringLiteral("123 456 789"));
}

// The session exists before a test's body runs, but the window does not. A test can therefore set
// the view mode, statistics or resolution first and call openWindow() when it needs to.
class Window : public WindowRig {
protected:
    void SetUp() override {
        WindowRig::SetUp();
        makeSession();
    }
};

TEST_F(Window, TheTitleBarShowsTheNameAndTheGroupedRemoteID) {
    openWindow();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Oficina — ") + RemoteIDFormat::format(session->remoteID()));
}

TEST_F(Window, CannotBeMadeSmallerThanItsMinimum) {
    openWindow();
    // The request lies below the minimum on purpose. The check is on the central widget, because
    // the minimum holds for the content and not for the window around it.
    window->resize(200, 100);
    settle();
    EXPECT_GE(window->centralWidget()->width(), SessionWindow::kMinimumWidth);
    EXPECT_GE(window->centralWidget()->height(), SessionWindow::kMinimumHeight);
}

TEST_F(Window, CancelWhileConnectingClosesTheWindowAndTheSession) {
    openWindow();
    start();
    ASSERT_EQ(overlayButtons(), QStringList{QStringLiteral("Cancelar")});
    // The spy has to be in place before the click: closing the window emits the signal within the
    // click itself, and the checks below run without settling first.
    QSignalSpy ended(window.get(), &SessionWindow::sessionEnded);
    clickOverlay(QStringLiteral("Cancelar"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("Sesión cerrada")));
    EXPECT_TRUE(engine().closed);
}

// Only a close ends the session. Minimising, hiding and showing again each get time to settle, so
// that a late reaction to one of them would still be caught by the checks that follow.
TEST_F(Window, MinimisingOrHidingKeepsTheSessionAndClosingEndsIt) {
    openWindow();
    startConnected();
    settle();
    QSignalSpy ended(window.get(), &SessionWindow::sessionEnded);
    window->showMinimized();
    settle();
    window->hide();
    settle();
    window->showNormal();
    settle();
    EXPECT_TRUE(session->state().isConnected());
    EXPECT_FALSE(engine().closed);
    EXPECT_EQ(ended.count(), 0);

    window->close();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("Sesión cerrada")));
    EXPECT_TRUE(engine().closed);
    // The spy outlives the window, so it would still count a second signal sent from the
    // destructor.
    window.reset();
    EXPECT_EQ(ended.count(), 1) << "destroying a closed window ends nothing more";
}

TEST_F(Window, TheOverlayFollowsALossTheGiveUpAndRetry) {
    openWindow();
    startConnected();
    settle();
    EXPECT_FALSE(window->overlay()->isVisible());

    // The failing answer is scripted before the connection is lost, so the reconnection finds it
    // already in place and cannot succeed.
    ASSERT_TRUE(
        web.script("GET", QStringLiteral("api/v1/relay"),
                   {.status = 503, .body = R"({"error":{"code":"DOWN","message":"Sin relé"}})", .times = 0}));
    loseConnection();
    EXPECT_TRUE(window->overlay()->isVisible());
    EXPECT_EQ(window->overlay()->content().reconnectLine, reconnecting1);

    // The budget runs out at the first failure.
    advance(std::chrono::minutes(5));
    // The clock is moved by hand, but the failed request comes back through the event loop, so the
    // give-up has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return session->reconnectGaveUp(); }));
    settle();
    EXPECT_EQ(overlayButtons(), (QStringList{QStringLiteral("Cerrar"), QStringLiteral("Reintentar")}));

    // A retry goes back to connecting and keeps the reconnect line, starting at attempt 1. That
    // sets it apart from connecting again after the other side has closed, which shows no such
    // line.
    clickOverlay(QStringLiteral("Reintentar"));
    EXPECT_EQ(session->state(), State::connecting(QString()));
    EXPECT_EQ(window->overlay()->content().reconnectLine, reconnecting1);
    EXPECT_EQ(overlayButtons(), QStringList{QStringLiteral("Cancelar")});
}

TEST_F(Window, ReconnectAfterTheOtherSideClosedConnectsAgainFromTheStart) {
    openWindow();
    startConnected();
    settle();
    report([](Engine& engine) { engine.onClosed("El otro equipo ha cerrado la sesión"); });
    settle();
    EXPECT_EQ(overlayButtons(), (QStringList{QStringLiteral("Cerrar"), QStringLiteral("Volver a conectar")}));

    // The count is taken before the click, so the wait below ends only with a newly opened viewer
    // and not with the one that was closed.
    const std::size_t before = viewers.size();
    clickOverlay(QStringLiteral("Volver a conectar"));
    ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
    settle();
    EXPECT_TRUE(session->state().isConnecting());
    // A missing line, not an empty one: this is a first connection again and not an attempt to
    // restore the old one.
    EXPECT_EQ(window->overlay()->content().reconnectLine, std::nullopt);
    EXPECT_EQ(overlayButtons(), QStringList{QStringLiteral("Cancelar")});
}

struct ControlCase {
    const char* name;
    bool connected;
    bool controlling;
    // What the engine reports once connected. In a row that does not connect it is not sent at
    // all, so it has no effect there.
    bool allowed;
};

class Control : public Window, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Control, TheScreenControlsOnlyWhileConnectedWantedAndAllowed) {
    const ControlCase& row = GetParam();
    openWindow();
    // A widget has keyboard focus only in the active window, so the focus check at the end would
    // fail without this wait.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    if (row.connected) {
        startConnected();
        settle();
        report([&](Engine& engine) { engine.onControlAllowed(row.allowed); });
    } else {
        start();
    }
    // Set after the engine's permission, and settled before the check, because the screen follows
    // the session's changes through the event loop.
    session->setControlling(row.controlling);
    settle();
    const bool expected = row.connected && row.controlling && row.allowed;
    EXPECT_EQ(window->screen()->input().isControlling(), expected);
    if (expected) {
        EXPECT_TRUE(window->screen()->input().hasFocus()) << "control takes the keyboard";
    }
}

// The first row meets all three conditions and each other row drops exactly one, so a failure
// names the condition that was ignored.
INSTANTIATE_TEST_SUITE_P(States, Control,
                         ::testing::Values(ControlCase{"All", true, true, true},
                                           ControlCase{"Connecting", false, true, true},
                                           ControlCase{"SwitchedOff", true, false, true},
                                           ControlCase{"ViewOnly", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, CornersOfThePictureReachTheHostAsZeroAndOneAndTheBandsAreDropped) {
    openWindow();
    startConnected();
    settle();
    report([](Engine& engine) { engine.onControlAllowed(true); });
    settle();
    // A wide picture: black bands above and below it.
    session->sink().enqueue(kit::PixelBuffer::allocate(kit::PixelFormat::bgra, 1600, 400));
    // The picture reaches the view through the sink some time later. Until the view knows its
    // size, videoRect() cannot give the corners used below.
    ASSERT_TRUE(waitUntil([&] { return window->screen()->input().videoSize() == QSize(1600, 400); }));
    kit::RemoteInputView& input = window->screen()->input();
    const QRectF picture = input.videoRect();
    // Without a band above the picture, the last press would land on the picture and prove
    // nothing.
    ASSERT_GT(picture.top(), 0);

    // The events are built by hand because the picture's rectangle has fractional coordinates,
    // while QTest's mouse helpers take whole points. At the release the left button is the one
    // that changed, and no button is held any more.
    const auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, input.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&input, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, input.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&input, &release);
    };
    // Drops whatever the engine received up to here, so the comparison at the end can be exact.
    engine().inputs.clear();
    click(picture.topLeft());
    // The bottom right of a QRectF is its true edge, x plus width, unlike that of a QRect, which
    // lies one less. This point must therefore map to exactly 1, 1 and still count as part of the
    // picture.
    click(picture.bottomRight());
    // A press in the band above the picture goes nowhere.
    const QPointF band(picture.center().x(), picture.top() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, band, input.mapToGlobal(band), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&input, &press);
    const auto left = bindings::MouseButton::left;
    // Positions are fractions of the picture, from 0 to 1 on both axes. The press in the band
    // would show up as a fifth entry.
    const std::vector<bindings::InputEvent> expected = {
        bindings::InputEvent::mouseButton(left, true, 0, 0, 1),
        bindings::InputEvent::mouseButton(left, false, 0, 0, 1),
        bindings::InputEvent::mouseButton(left, true, 1, 1, 1),
        bindings::InputEvent::mouseButton(left, false, 1, 1, 1)};
    EXPECT_EQ(engine().inputs, expected);
}

TEST_F(Window, TheStatisticsPanelShowsOnlyWhileConnectedAndItsRowsFollowTheSession) {
    openWindow();
    // Switched on before there is a connection: the wish is kept, and the panel comes up by itself
    // once connected.
    session->setShowStats(true);
    start();
    settle();
    EXPECT_EQ(window->statsPanel(), nullptr) << "not while connecting";

    report([](Engine& engine) { engine.onConnected(true, "123 456"); });
    settle();
    ASSERT_NE(window->statsPanel(), nullptr);
    // Row 2 is the round trip, which reads zero until the engine first reports one.
    EXPECT_EQ(window->statsPanel()->shownRows()[2].value, QStringLiteral("0 ms"));
    report([](Engine& engine) { engine.onRtt(41.6); });
    // The value is rounded and not cut off: 41.6 becomes 42. It is read without settling, so the
    // rows must follow the report at once.
    EXPECT_EQ(window->statsPanel()->shownRows()[2].value, QStringLiteral("42 ms"));
    // In the bottom-trailing corner, 14 points in.
    const QRect content = window->centralWidget()->rect();
    const QRect panel = window->statsPanel()->geometry();
    // Both right edges come from a QRect and are off by the same one, so their difference is the
    // exact gap.
    EXPECT_EQ(content.right() - panel.right(), SessionWindow::kStatsInset);
    EXPECT_EQ(content.bottom() - panel.bottom(), SessionWindow::kStatsInset);

    session->setShowStats(false);
    settle();
    EXPECT_EQ(window->statsPanel(), nullptr);
    // The panel is asked for again right before the loss, so its absence afterwards comes from the
    // state and not from the switch.
    session->setShowStats(true);
    loseConnection();
    EXPECT_EQ(window->statsPanel(), nullptr) << "not while reconnecting";
}

// Where the statistics panel must fit: a picture shape in a window size and view mode.
struct StatsPlace {
    // Serves as the test's name, with its hyphens replaced, and as part of the screenshot's file
    // name.
    const char* name;
    QSize picture;
    // The window is asked for a size of 1 × 1 and ends up at its minimum.
    bool smallest;
    bool realSize;
    // The picture leaves the panel no room beside its 14 points: it keeps to the view.
    bool tooNarrow = false;
};

void PrintTo(const StatsPlace& place, std::ostream* out) {
    *out << place.name;
}

class StatsPanelPlace : public Window, public ::testing::WithParamInterface<StatsPlace> {};

// The rectangle `rect` of `widget`, in the coordinates of the window's content.
QRectF inContent(const SessionWindow& window, const QWidget& widget, const QRect& rect) {
    // mapTo() needs the central widget to be an ancestor of the widget. The rectangle is given in
    // the widget's own coordinates, so moving it by the widget's mapped origin is enough.
    return QRectF(rect.translated(widget.mapTo(window.centralWidget(), QPoint(0, 0))));
}

// With a toolbar above the content, as every session window has, the panel
// and each of its rows lie on the shown picture, 14 points in from its
// bottom-trailing corner, also once a value widens the panel.
TEST_P(StatsPanelPlace, EveryRowAndTheFrameLieOnTheShownPicture) {
    const StatsPlace& place = GetParam();
    openWindow();
    // The toolbar pushes the content down, so the window's coordinates and the content's differ.
    // Placing the panel by the wrong ones would show here. The window owns the toolbar, and the
    // toolbar owns the button.
    window->addToolBar(QStringLiteral("Sesión"))->addWidget(new QPushButton(QStringLiteral("Desconectar")));
    window->resize(place.smallest ? QSize(1, 1) : SessionWindow::kDefaultSize);
    session->setShowStats(true);
    session->setViewMode(place.realSize ? ViewMode::realSize : ViewMode::fit);
    startConnected();
    session->sink().enqueue(
        kit::PixelBuffer::allocate(kit::PixelFormat::bgra, place.picture.width(), place.picture.height()));
    ASSERT_TRUE(waitUntil([&] { return window->screen()->input().videoSize() == place.picture; }));
    settle();
    if (place.smallest) {
        // Makes sure that the row really tests the smallest content and not a size that some other
        // widget has forced on the window.
        ASSERT_EQ(window->centralWidget()->size(),
                  QSize(SessionWindow::kMinimumWidth, SessionWindow::kMinimumHeight));
    }

    // First a short value, then one wide enough to stretch the panel. A panel that grew without
    // being placed again would stick out to the right or lose its inset.
    for (const double rtt : {9.0, 123456.0}) {
        report([rtt](Engine& engine) { engine.onRtt(rtt); });
        settle();
        const StatsPanel* stats = window->statsPanel();
        ASSERT_NE(stats, nullptr);
        const RemoteScreenView& screen = *window->screen();
        const QRectF view = inContent(*window, screen, screen.viewport()->geometry());
        // The picture's rectangle is relative to the input view, which in real size can be larger
        // than the viewport and partly scrolled out of sight.
        const QRectF fitted = screen.input().videoRect().translated(
            screen.input().mapTo(window->centralWidget(), QPointF(0, 0)));
        // Only the part of the picture that lies in the viewport can be seen. In real size a large
        // picture goes beyond the viewport, and the viewport's corner then counts.
        const QRectF picture = view.intersected(fitted);
        const QRectF panel(stats->geometry());
        // When the picture has no room for the panel and its inset, the panel may lie beside the
        // picture but must still stay within the view.
        const QRectF room = place.tooNarrow ? view : picture;
        EXPECT_TRUE(room.contains(panel)) << place.name << ": panel " << ::testing::PrintToString(panel)
                                          << " in " << ::testing::PrintToString(room);
        // A label's geometry is relative to the panel, so both rectangles are brought into the
        // content's coordinates before they are compared. A value too long for the panel would
        // fail here.
        for (const QLabel* row : stats->findChildren<QLabel*>()) {
            EXPECT_TRUE(panel.contains(inContent(*window, *stats, row->geometry())))
                << place.name << ": " << row->text().toStdString();
        }
        if (!place.tooNarrow) {
            // Within the pixel the picture's scaled edge falls in.
            for (const qreal inset : {picture.right() - panel.right(), picture.bottom() - panel.bottom()}) {
                // The panel sits on whole points while a scaled picture can end between two. With
                // the picture's edge at 700.5, the panel may end at 686 at the furthest, an inset
                // of 14.5, which is why up to one point more is accepted.
                EXPECT_GE(inset, SessionWindow::kStatsInset) << place.name;
                EXPECT_LT(inset, SessionWindow::kStatsInset + 1) << place.name;
            }
        }
    }
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(folder);
    // The picture is there for a person to look at; the test itself asks only that it could be
    // written.
    EXPECT_TRUE(window->grab().save(folder + QStringLiteral("/stats-") + QString::fromUtf8(place.name) +
                                    QStringLiteral(".png")));
}

// Only the upright picture is marked as too narrow, so every other row must also pass the check of
// the inset.
INSTANTIATE_TEST_SUITE_P(Shapes, StatsPanelPlace,
                         ::testing::Values(StatsPlace{"wide-default-fit", {1920, 1080}, false, false},
                                           StatsPlace{"wide-smallest-fit", {1920, 1080}, true, false},
                                           StatsPlace{"square-default-fit", {1024, 768}, false, false},
                                           StatsPlace{"square-smallest-fit", {1024, 768}, true, false},
                                           StatsPlace{"wide-default-real", {1920, 1080}, false, true},
                                           StatsPlace{"wide-smallest-real", {1920, 1080}, true, true},
                                           StatsPlace{"small-default-real", {800, 600}, false, true},
                                           StatsPlace{
                                               "upright-smallest-fit", {1080, 1920}, true, false, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in the name
                             // of a parameterised test.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A drag carrying `urls` over the screen, then dropped when `drop`.
struct Drag {
    // Drag and drop events keep a plain pointer to this data, so the object has to outlive every
    // event built from it.
    QMimeData data;
    explicit Drag(const QList<QUrl>& urls) { data.setUrls(urls); }
};

TEST_F(Window, FilesDraggedOverAConnectedScreenShowTheHintAndDropInOrder) {
    openWindow();
    start();
    // A scroll area gets its drag events through its viewport, so they are sent there and not to
    // the view itself.
    QWidget* target = window->screen()->viewport();
    // A web address stands between two local paths, so the drop has to leave it out and still keep
    // the order of the others.
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                              QUrl(QStringLiteral("https://example.org/b")),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/carpeta"))};
    Drag drag(urls);
    const QPoint at(100, 100);

    // The same files are offered here while connecting and again below once connected, so only the
    // session's state can make the difference.
    QDragEnterEvent refused(at, Qt::CopyAction, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "not while connecting";
    EXPECT_FALSE(window->dropHint()->isVisible());

    report([](Engine& engine) { engine.onConnected(true, "123 456"); });
    settle();
    QMimeData text;
    text.setText(QStringLiteral("hola"));
    // Connected but without files: a drag that carries only text is refused, and the hint stays
    // hidden.
    QDragEnterEvent textDrag(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &textDrag);
    EXPECT_FALSE(textDrag.isAccepted());
    EXPECT_FALSE(window->dropHint()->isVisible());

    QDragEnterEvent enter(at, Qt::CopyAction, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(window->dropHint()->isVisible());
    EXPECT_EQ(window->dropHint()->title(), QStringLiteral("Soltar para enviar al otro equipo"));
    // The hint lies over the screen, so it must let the mouse through to what is beneath it.
    EXPECT_TRUE(window->dropHint()->testAttribute(Qt::WA_TransparentForMouseEvents));

    QSignalSpy dropped(window->screen(), &RemoteScreenView::filesDropped);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &drag.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(window->dropHint()->isVisible());
    ASSERT_EQ(dropped.count(), 1);
    // Only the first and the third address are passed on, in their dragged order and in a single
    // signal.
    EXPECT_EQ(dropped.at(0).at(0).value<QList<QUrl>>(), (QList<QUrl>{urls[0], urls[2]}));
    settle();
    // Both paths arrive as one batch, not as one batch for each file.
    EXPECT_EQ(engine().sentBatches, (std::vector<std::vector<std::string>>{{"/tmp/a.txt", "/tmp/carpeta"}}))
        << "the dropped files go to the other computer";
}

TEST_F(Window, TheSessionsViewModeSwitchesTheScreenBetweenFitAndScrollingRealSize) {
    openWindow();
    startConnected();
    settle();
    // Fitting leaves nothing to scroll, so both bars are switched off for good; real size brings
    // them back only where the picture needs them.
    EXPECT_EQ(window->screen()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    session->setViewMode(ViewMode::realSize);
    settle();
    EXPECT_EQ(window->screen()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(window->screen()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    session->setViewMode(ViewMode::fit);
    settle();
    EXPECT_EQ(window->screen()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Following the window: once a resize has settled, the host is asked for the
// screen view's new size in pixels, once.
TEST_F(Window, AResizedWindowAsksTheHostForTheScreensNewSizeOnceItSettles) {
    // Has to be set before the session starts, since it prepares the viewer that the start
    // creates.
    prepareViewer = [](FakeViewer& viewer) { viewer.resizable = true; };
    session->chooseRemoteResolution(RemoteResolution::fitWindow());
    openWindow();
    startConnected();
    // Whether the resolution can be set is known only after a probe, so the clock is moved on by
    // one interval; without it the assertion below would not hold.
    advance(ViewerSession::probeInterval);
    settle();
    ASSERT_TRUE(session->canSetResolution());
    // Connecting may already have led to requests, so only those made after this point are
    // counted.
    const std::size_t before = engine().resolutionRequests.size();

    window->resize(window->width() + 120, window->height() + 80);
    settle();
    // Settling runs the pending events but does not move the session's clock, so the waiting time
    // has not passed yet.
    EXPECT_EQ(engine().resolutionRequests.size(), before) << "asked before the size settled";
    advance(ViewerSession::resolutionSettleTime);
    settle();
    ASSERT_EQ(engine().resolutionRequests.size(), before + 1);
    const double scale = window->devicePixelRatioF();
    // The view is measured in points and the host is asked in device pixels: on a display with two
    // pixels per point, a view of 900 × 600 asks for 1800 × 1200.
    const QSize pixels = window->screen()->size() * scale;
    EXPECT_EQ(engine().resolutionRequests.back(),
              (bindings::Resolution{static_cast<std::uint32_t>(pixels.width()),
                                    static_cast<std::uint32_t>(pixels.height())}));
}

TEST_F(Window, TheProgressRowStaysWhileItsTransferGoesOnAndShowsInTheWindowsColours) {
    openWindow();
    startConnected();
    settle();
    FileStatusArea* area = window->fileStatus();
    report([](Engine& engine) { engine.onFilesProgress("a.bin", 0, 2, 10, 100); });
    settle();
    ASSERT_EQ(area->element(), FileStatusElement::uploadProgress);
    // A QPointer turns null when its widget is destroyed, so the check below also notices a row
    // that was replaced by another at the same address.
    const QPointer<QWidget> row = area->card()->content();

    // A press on the row's cancel button must find the same row at its release.
    report([](Engine& engine) { engine.onFilesProgress("a.bin", 0, 2, 60, 100); });
    // Going on to the second of two files belongs to the same transfer: the text changes and the
    // widget stays.
    report([](Engine& engine) { engine.onFilesProgress("b.bin", 1, 2, 0, 100); });
    settle();
    ASSERT_TRUE(row) << "the row was made anew for a report of the same transfer";
    EXPECT_EQ(area->card()->content(), row.data());
    EXPECT_EQ(qobject_cast<QLabel*>(row.data())->text(), QStringLiteral("subiendo b.bin"));

    // The card is not the black behind the remote screen: its texts show.
    const QColor fill = area->card()->palette().color(QPalette::Window);
    // The fill must be the window's own colour and not one inherited from the black surroundings
    // of the screen.
    EXPECT_EQ(fill, window->palette().color(QPalette::Window));
    EXPECT_NE(fill, QColor(Qt::black));
}

TEST_F(Window, TheFileStatusAreaShowsTheUploadAndThenItsNoticeAtTheBottomCentre) {
    openWindow();
    startConnected();
    settle();
    FileStatusArea* area = window->fileStatus();
    EXPECT_FALSE(area->isVisible());

    report([](Engine& engine) { engine.onFilesProgress("informe.pdf", 0, 2, 10, 100); });
    settle();
    ASSERT_EQ(area->element(), FileStatusElement::uploadProgress);
    EXPECT_EQ(qobject_cast<QLabel*>(area->card()->content())->text(), QStringLiteral("subiendo informe.pdf"));
    // The upload row has a cancel button, so unlike the notice later on it has to take the mouse.
    EXPECT_FALSE(area->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRect content = window->centralWidget()->rect();
    EXPECT_EQ(content.bottom() - area->geometry().bottom(), FileStatusArea::kBottomMargin);
    // One point of tolerance, because an odd difference in width cannot be split evenly.
    EXPECT_LE(std::abs(area->geometry().center().x() - content.center().x()), 1);
    ASSERT_TRUE(cancelRow);
    // Cancelling is only a request. The row goes when the engine reports the end, so the area does
    // not claim a result it has not been told.
    cancelRow();
    settle();
    EXPECT_EQ(area->element(), FileStatusElement::uploadProgress)
        << "the row stays until the engine reports the end";

    // Two of two files and no error give the plain success notice with its count.
    report([](Engine& engine) { engine.onFilesFinished(2, 2, std::nullopt); });
    settle();
    ASSERT_EQ(area->element(), FileStatusElement::fileNotice);
    const auto* text = area->findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("2 archivos enviados a Descargas › Orvane del otro equipo"));
    EXPECT_LE(area->card()->content()->width(), FileStatusArea::kNoticeWidth);

    // A click on the notice reaches the remote screen beneath it.
    report([](Engine& engine) { engine.onControlAllowed(true); });
    settle();
    engine().inputs.clear();
    // The press goes to the native window, so that Qt picks the widget under the point itself.
    // Sent straight to the screen, it would pass even with a notice that blocks the mouse.
    const QPoint onNotice = area->mapTo(window.get(), area->rect().center());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, onNotice);
    // Only presses are counted, since a mouse move may reach the engine along with them.
    const auto presses = std::count_if(engine().inputs.begin(), engine().inputs.end(), [](const auto& input) {
        const auto* button = std::get_if<bindings::InputEvent::MouseButtonChange>(&input.action);
        return button && button->down;
    });
    EXPECT_EQ(presses, 1);
    // Lets go of the button, so that it does not stay held after the test.
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, onNotice);
}

TEST_F(Window, TheStatusGroupShowsLatencyAndCodeWhileConnectedAndANewBadgeAfterAReconnection) {
    openWindow();
    // The group is built on the session alone and is not placed in the window, so it has to follow
    // the session's reports by itself.
    SessionStatusGroup group(*session);
    start();
    EXPECT_EQ(group.latency(), nullptr);
    EXPECT_EQ(group.badge(), nullptr);

    // The first argument picks the latency's symbol: true gives the bolt here, and false, after
    // the reconnection, gives the server and its tooltip.
    report([](Engine& engine) { engine.onConnected(true, "123 456"); });
    report([](Engine& engine) { engine.onRtt(12.6); });
    ASSERT_NE(group.latency(), nullptr);
    ASSERT_NE(group.badge(), nullptr);
    EXPECT_EQ(group.latency()->title(), QStringLiteral("13 ms"));
    EXPECT_EQ(group.latency()->symbolName(), QStringLiteral("bolt.horizontal.fill"));
    EXPECT_EQ(group.badge()->code(), QStringLiteral("123 456"));
    // Opens the popover, so that the test can tell a new badge from the old one: the new badge
    // must start with it closed.
    group.badge()->click();
    EXPECT_TRUE(group.badge()->showInfo());

    loseConnection();
    EXPECT_EQ(group.latency(), nullptr);
    EXPECT_EQ(group.badge(), nullptr) << "the badge and its popover go while reconnecting";

    const std::size_t before = viewers.size();
    // The next attempt waits on the session's clock, so time has to be moved on before a new
    // viewer can open.
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
    report([](Engine& engine) { engine.onConnected(false, "654 321"); });
    ASSERT_NE(group.badge(), nullptr);
    // The new connection brings its own code, and the badge must not go on showing the earlier
    // one.
    EXPECT_EQ(group.badge()->code(), QStringLiteral("654 321"));
    EXPECT_FALSE(group.badge()->showInfo());
    EXPECT_EQ(group.latency()->title(), QStringLiteral("13 ms")) << "the last round trip until the next";
    EXPECT_EQ(group.latency()->symbolName(), QStringLiteral("server.rack"));
    EXPECT_EQ(group.latency()->toolTip(), QStringLiteral("Conexión a través del servidor de Orvane"));
}

}  // namespace
}  // namespace ov::app::testing
