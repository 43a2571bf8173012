// The view mode and the screen size asked of the host: what is remembered
// between sessions, the capability probe, the debounced sends of the
// window's size and the user's choices.
#include <QMainWindow>
#include <QToolBar>

#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {
namespace {

using Engine = bindings::ViewerDelegate;
using Sizes = std::vector<bindings::Resolution>;

// Lets a session's probe run to its end.
constexpr auto wholeProbe = ViewerSession::probeInterval * (ViewerSession::probeAttempts + 4);

// Values that are missing, of the wrong type or spelled with other capitals fall back to fitting,
// for the mode and the resolution alike.
TEST_F(SessionRig, ANewSessionStartsWithTheRememberedChoices) {
    struct Case {
        QVariant storedMode;
        QVariant storedFit;
        ViewMode mode;
        RemoteResolution resolution;
    };
    const Case cases[] = {
        {{}, {}, ViewMode::fit, RemoteResolution::fitWindow()},
        {QStringLiteral("realSize"), false, ViewMode::realSize, RemoteResolution::original()},
        {QStringLiteral("fit"), true, ViewMode::fit, RemoteResolution::fitWindow()},
        {QStringLiteral("RealSize"), QStringLiteral("no"), ViewMode::fit, RemoteResolution::fitWindow()},
        {42, 7, ViewMode::fit, RemoteResolution::fitWindow()},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty store, and an invalid QVariant leaves its key absent. The
        // values have to be written before makeSession, since the new session is checked without
        // any further call.
        settings.clear();
        if (c.storedMode.isValid()) settings.setValue(QStringLiteral("viewMode"), c.storedMode);
        if (c.storedFit.isValid()) settings.setValue(QStringLiteral("fitRemoteResolution"), c.storedFit);
        makeSession();
        EXPECT_EQ(session->viewMode(), c.mode) << c.storedMode.toString().toStdString();
        EXPECT_EQ(session->remoteResolution(), c.resolution) << c.storedFit.toString().toStdString();
    }
}

TEST_F(SessionRig, OnlyFitWindowAndOriginalAreRememberedAndTheViewModeOnEveryWrite) {
    makeSession();
    session->chooseRemoteResolution(RemoteResolution::original());
    EXPECT_EQ(settings.value(QStringLiteral("fitRemoteResolution")), QVariant(false));
    session->chooseRemoteResolution(RemoteResolution::size(1280, 720));
    EXPECT_EQ(session->remoteResolution(), RemoteResolution::size(1280, 720));
    // The explicit size lived in the previous session alone. The new one finds the stored `false`
    // of the earlier choice and starts with original.
    makeSession();
    EXPECT_EQ(session->remoteResolution(), RemoteResolution::original());

    // With the key gone, the session already in fit mode is set to fit again; the key must
    // reappear although the mode does not change.
    settings.remove(QStringLiteral("viewMode"));
    session->setViewMode(ViewMode::fit);
    EXPECT_EQ(settings.value(QStringLiteral("viewMode")), QVariant(QStringLiteral("fit")));
    session->setViewMode(ViewMode::realSize);
    EXPECT_EQ(settings.value(QStringLiteral("viewMode")), QVariant(QStringLiteral("realSize")));
}

// A connected session whose screen view sits in a shown window.
class Resolution : public SessionRig {
protected:
    // The toolbar makes the view smaller than the window, so a test that confused the two sizes
    // would fail. The session is given the view once it has its place in the shown window.
    void SetUp() override {
        SessionRig::SetUp();
        window.addToolBar(new QToolBar(&window));
        window.setCentralWidget(view);
        window.resize(800, 600);
        window.show();
        makeSession();
        session->setScreenView(view);
    }

    // Connected to a host that takes resolution requests and offers `sizes`.
    void connectResizable(Sizes sizes = {{1920, 1080}, {1280, 720}}) {
        // Set before the start, because the rig calls it while the viewer is being made. It stays
        // in place for viewers of later connections, hence the copy of `sizes` in the lambda.
        prepareViewer = [sizes](FakeViewer& viewer) {
            viewer.resizable = true;
            viewer.offeredSizes = sizes;
        };
        startConnected();
        // The first question comes one interval after the connection, so a single step is enough
        // to learn the capability.
        advance(ViewerSession::probeInterval);
        ASSERT_TRUE(session->canSetResolution());
    }

    // Reads the newest viewer, so after a reconnection the requests of the earlier connection are
    // no longer in this list.
    Sizes requests() const { return viewers.back()->resolutionRequests; }
    bindings::Resolution viewPixels() const {
        return {static_cast<std::uint32_t>(view->width()), static_cast<std::uint32_t>(view->height())};
    }

    // The window owns the view from setCentralWidget on. It outlives the session, which the rig's
    // TearDown resets before the fixture's members are destroyed.
    QMainWindow window;
    QWidget* view = new QWidget;
};

TEST_F(Resolution, AHostThatNeverCanIsAskedTwentyTimesHalfASecondApart) {
    startConnected();
    // One millisecond short of the interval nothing has been asked: connecting does not itself put
    // the question.
    advance(ViewerSession::probeInterval - 1ms);
    EXPECT_EQ(engine().resolutionQuestions, 0);
    advance(1ms);
    EXPECT_EQ(engine().resolutionQuestions, 1);
    // wholeProbe is longer than the probe by several intervals, so a question beyond the last
    // allowed one would show in the count.
    advance(wholeProbe);
    EXPECT_EQ(engine().resolutionQuestions, ViewerSession::probeAttempts);
    EXPECT_FALSE(session->canSetResolution());
    EXPECT_TRUE(session->remoteResolutions().empty());
}

TEST_F(Resolution, EveryRoundAsksForWhatIsStillUnknown) {
    prepareViewer = [](FakeViewer& viewer) { viewer.browsable = true; };
    startConnected();
    // Four rounds pass in one step. Browsing is known by then, but the resolution is still unknown
    // and has been asked about in each round.
    advance(ViewerSession::probeInterval * 4);
    EXPECT_TRUE(session->canBrowse());
    EXPECT_EQ(engine().resolutionQuestions, 4) << "a known capability does not end the probe";
    // The host changes its answer between rounds, so the fifth question gets the yes and the rest
    // of the probe adds none.
    engine().resizable = true;
    advance(ViewerSession::probeInterval);
    EXPECT_TRUE(session->canSetResolution());
    advance(wholeProbe);
    EXPECT_EQ(engine().resolutionQuestions, 5) << "a known capability is not asked again";
}

TEST_F(Resolution, TheFirstYesSendsTheWindowsSizeAndStartsPollingTheOfferedSizes) {
    connectResizable();
    EXPECT_EQ(session->remoteResolutions(), (Sizes{{1920, 1080}, {1280, 720}}));
    // The view's size goes out with the yes itself, without the settle time that a resize has to
    // wait.
    EXPECT_EQ(requests(), Sizes{viewPixels()});

    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::remoteResolutionsChanged, [&] { ++changes; });
    advance(ViewerSession::resolutionsPollInterval);
    EXPECT_EQ(changes, 0) << "an equal list is not written";
    // The session learns of the new list by asking at its next poll; the fake engine reports
    // nothing.
    engine().offeredSizes = {{2560, 1440}};
    advance(ViewerSession::resolutionsPollInterval);
    EXPECT_EQ(session->remoteResolutions(), (Sizes{{2560, 1440}}));
    EXPECT_EQ(changes, 1);
}

// Each call of screenViewResized restarts the settle time, so the ten steps, 100 ms apart, lead to
// one request with the final size.
TEST_F(Resolution, AResizeBurstSendsOneRequestAfterTheViewSettled) {
    connectResizable();
    const std::size_t before = requests().size();
    for (int step = 1; step <= 10; ++step) {
        window.resize(800 + 10 * step, 600 + 5 * step);
        // The layout gives the view its new size here. The view is a plain widget, so the test
        // itself has to tell the session about the resize.
        QCoreApplication::processEvents();
        session->screenViewResized();
        advance(100ms);
    }
    EXPECT_EQ(requests().size(), before);
    // The loop already moved the clock 100 ms past the last resize. That part is subtracted, and
    // one more millisecond is held back to test the boundary from both sides.
    advance(ViewerSession::resolutionSettleTime - 100ms - 1ms);
    EXPECT_EQ(requests().size(), before);
    advance(1ms);
    ASSERT_EQ(requests().size(), before + 1);
    EXPECT_EQ(requests().back(), viewPixels());

    // A burst that ends at the size sent last sends nothing.
    session->screenViewResized();
    advance(ViewerSession::resolutionSettleTime);
    EXPECT_EQ(requests().size(), before + 1);
}

TEST_F(Resolution, AnEmptyViewSendsNothing) {
    connectResizable();
    const std::size_t before = requests().size();
    // The width stays as it was: one side of zero is enough to make the view empty and hold the
    // request back.
    view->setFixedHeight(0);
    QCoreApplication::processEvents();
    session->screenViewResized();
    advance(ViewerSession::resolutionSettleTime);
    EXPECT_EQ(requests().size(), before);
}

TEST_F(Resolution, TheUsersChoicesGoToTheHostAtOnce) {
    connectResizable();
    const Sizes fitted{viewPixels()};
    ASSERT_EQ(requests(), fitted);

    // The requests are compared without moving the clock, so the user's choices are shown to skip
    // the settle time.
    session->chooseRemoteResolution(RemoteResolution::fitWindow());
    EXPECT_EQ(requests(), fitted) << "the choice already made sends nothing";
    session->chooseRemoteResolution(RemoteResolution::size(1280, 720));
    session->chooseRemoteResolution(RemoteResolution::original());
    session->chooseRemoteResolution(RemoteResolution::fitWindow());
    // Original is sent as 0 x 0. The last entry equals the first, because the rule against
    // repeating a size looks at the latest request and others went out in between.
    EXPECT_EQ(requests(), (Sizes{fitted[0], {1280, 720}, {0, 0}, fitted[0]}))
        << "fitWindow chosen again sends the size sent before";
}

// What counts as a switch is a change of the current display's number from one report to the next;
// the list may change freely.
TEST_F(Resolution, ASwitchToAnotherDisplayAsksForTheChoiceAgain) {
    const std::vector<bindings::DisplayInfo> two{{1, "Principal", 2560, 1440}, {2, "Lateral", 1920, 1080}};
    connectResizable();
    session->chooseRemoteResolution(RemoteResolution::size(1280, 720));
    const std::size_t before = requests().size();

    // This report makes display 2 the known one, against which the later reports are compared.
    report([&](Engine& engine) { engine.onDisplays(two, 2); });
    EXPECT_EQ(requests().size(), before) << "the first report is no switch";
    report([&](Engine& engine) { engine.onDisplays({two[1]}, 2); });
    EXPECT_EQ(requests().size(), before) << "another list on the same display is no switch";
    report([&](Engine& engine) { engine.onDisplays(two, 1); });
    ASSERT_EQ(requests().size(), before + 1);
    EXPECT_EQ(requests().back(), (bindings::Resolution{1280, 720}));

    // The choice accounts for the second request since `before`. The switch that follows adds
    // none, since original asks for no particular size.
    session->chooseRemoteResolution(RemoteResolution::original());
    report([&](Engine& engine) { engine.onDisplays(two, 2); });
    EXPECT_EQ(requests().size(), before + 2) << "only the choice itself sent 0 x 0";

    session->chooseRemoteResolution(RemoteResolution::fitWindow());
    // Taken after the choice has sent its own request, so the one extra request below belongs to
    // the switch. The clock moves by the settle time before the count.
    const std::size_t fitted = requests().size();
    report([&](Engine& engine) { engine.onDisplays(two, 1); });
    advance(ViewerSession::resolutionSettleTime);
    ASSERT_EQ(requests().size(), fitted + 1) << "the same size is sent again after a switch";
    EXPECT_EQ(requests().back(), viewPixels());
}

TEST_F(Resolution, ADisplaysReportLearnsTheCapabilityAfterTheProbe) {
    startConnected();
    advance(wholeProbe);
    // The probe has ended with a no, so the clock would bring no further question; the displays
    // report makes the session ask again and then send the view's size.
    engine().resizable = true;
    report([](Engine& engine) { engine.onDisplays({{1, "Principal", 2560, 1440}}, 1); });
    EXPECT_TRUE(session->canSetResolution());
    EXPECT_EQ(requests(), Sizes{viewPixels()});
}

TEST_F(Resolution, AfterTeardownLateTasksChangeNothing) {
    connectResizable();
    const std::size_t before = requests().size();
    window.resize(900, 700);
    QCoreApplication::processEvents();
    // Leaves a resize waiting for its settle time when the close arrives, so there is a pending
    // task that could still send.
    session->screenViewResized();
    report([](Engine& engine) { engine.onClosed("fin"); });
    EXPECT_FALSE(session->canSetResolution());
    EXPECT_TRUE(session->remoteResolutions().empty());
    // The rig keeps the viewer after the session has let go of it. A poll that outlived the close
    // would pick up this list and fail the last check.
    engine().offeredSizes = {{640, 480}};
    advance(wholeProbe);
    EXPECT_EQ(requests().size(), before);
    EXPECT_TRUE(session->remoteResolutions().empty());
}

TEST_F(Resolution, AManualReconnectionGoesBackToTheRememberedChoice) {
    connectResizable();
    // Original is remembered and the explicit size after it is not, so a manual reconnection
    // restores the earlier of the two choices.
    session->chooseRemoteResolution(RemoteResolution::original());
    session->chooseRemoteResolution(RemoteResolution::size(1280, 720));
    const std::size_t before = viewers.size();
    session->reconnect();
    ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
    EXPECT_EQ(session->remoteResolution(), RemoteResolution::original());
}

// The session is not started here: the pictures go straight into its sink.
TEST_F(Resolution, TheWindowIsFittedAroundThePicture) {
    session->fitWindowToRemote();
    EXPECT_EQ(window.size(), QSize(800, 600)) << "no picture yet";

    const QRect visible = window.screen()->availableGeometry();
    struct Case {
        QSize picture;
        QSize view;
    };
    // What surrounds the view, the frame and the toolbar, has to fit on the screen along with the
    // picture.
    const QSize extra = window.frameGeometry().size() - view->size();
    // The tighter side decides, which keeps the 2:1 shape. With 1000 x 600 left for the view, the
    // factors are 0.25 and 0.3, and 4000 x 2000 becomes 1000 x 500.
    const double shrink =
        std::min((visible.width() - extra.width()) / 4000.0, (visible.height() - extra.height()) / 2000.0);
    const Case cases[] = {
        {{320, 240}, {320, 240}},
        {{4000, 2000},
         {static_cast<int>(std::lround(4000 * shrink)), static_cast<int>(std::lround(2000 * shrink))}},
    };
    for (const Case& c : cases) {
        session->sink().enqueue(
            kit::PixelBuffer::allocate(kit::PixelFormat::bgra, c.picture.width(), c.picture.height()));
        session->fitWindowToRemote();
        // The layout has to run before the view's size can be compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->size(), c.view) << c.picture.width();
        const QRect frame = window.frameGeometry();
        // One pixel of tolerance, because centres are whole numbers and an odd difference in size
        // cannot be split evenly.
        EXPECT_LE(std::abs(frame.center().x() - visible.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - visible.center().y()), 1);
    }
}

}  // namespace
}  // namespace ov::app::testing
