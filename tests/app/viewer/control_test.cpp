// The user's control of the host: input, Ctrl+Alt+Supr, displays and sound.
#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {
namespace {

using Engine = bindings::ViewerDelegate;

// Each test starts connected, with control allowed by the host. Tests that send input straight
// away also rely on the session controlling from the start.
class Control : public SessionRig {
protected:
    void SetUp() override {
        SessionRig::SetUp();
        makeSession();
        startConnected();
        report([](Engine& engine) { engine.onControlAllowed(true); });
    }
};

TEST_F(Control, InputGoesOutOnlyWhileControllingAllowedAndConnected) {
    struct Case {
        bool controlling;
        bool allowed;
        bool sent;
    };
    const Case cases[] = {
        {true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        session->setControlling(c.controlling);
        report([&](Engine& engine) { engine.onControlAllowed(c.allowed); });
        // Cleared after both switches, so that only what the two sends below produce is counted.
        engine().inputs.clear();
        session->sendInput(kit::RemoteInput::move(0.25, 0.5));
        session->sendCtrlAltDelete();
        // Seven events are one mouse move plus the six key events of sendCtrlAltDelete. With
        // either condition missing, both sends are dropped whole.
        EXPECT_EQ(engine().inputs.size(), c.sent ? 7u : 0u) << c.controlling << c.allowed;
    }
    // Nothing dropped earlier goes out later.
    report([](Engine& engine) { engine.onControlAllowed(true); });
    session->setControlling(true);
    engine().inputs.clear();
    // Delivers anything the session might have queued, so a delayed send would show up in the
    // check.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(engine().inputs.empty());
}

// The session remembers what was pressed while it controlled. After control ends it lets those
// releases through, so the host is not left with a key or button held, but drops new presses and
// moves.
TEST_F(Control, WhatTheViewReleasesAsControlEndsStillReachesTheHost) {
    session->sendInput(kit::RemoteInput::key(0xE1, true));
    session->sendInput(kit::RemoteInput::button(kit::RemoteInput::Button::left, true, 0.5, 0.5, 1));
    session->setControlling(false);
    // Discards the two presses, leaving only what goes out after control has ended.
    engine().inputs.clear();
    session->sendInput(kit::RemoteInput::key(0xE1, false));
    session->sendInput(kit::RemoteInput::button(kit::RemoteInput::Button::left, false, 0.5, 0.5, 1));
    session->sendInput(kit::RemoteInput::key(0x04, true));
    session->sendInput(kit::RemoteInput::move(0.1, 0.1));
    using bindings::InputEvent;
    const std::vector<InputEvent> expected{
        InputEvent::key(0xE1, false),
        InputEvent::mouseButton(bindings::MouseButton::left, false, 0.5f, 0.5f, 1)};
    EXPECT_EQ(engine().inputs, expected) << "only the releases go out";
}

TEST_F(Control, InputIsConvertedForTheEngine) {
    // The click count of 300 does not fit in a byte and has to be clamped to 255; plain truncation
    // would give 300 - 256 = 44. The coordinates 0.5 and 0.25 are exact in float, so they compare
    // equal after narrowing.
    session->sendInput(kit::RemoteInput::button(kit::RemoteInput::Button::right, true, 0.5, 0.25, 300));
    ASSERT_EQ(engine().inputs.size(), 1u);
    EXPECT_EQ(engine().inputs[0],
              bindings::InputEvent::mouseButton(bindings::MouseButton::right, true, 0.5f, 0.25f, 255));
}

TEST_F(Control, CtrlAltSuprIsSixKeyEventsInOrder) {
    session->sendCtrlAltDelete();
    using bindings::InputEvent;
    // The keys are released in the reverse order of their presses, so the first two are still held
    // while the third goes down and up.
    const std::vector<InputEvent> expected{InputEvent::key(0xE0, true),  InputEvent::key(0xE2, true),
                                           InputEvent::key(0x4C, true),  InputEvent::key(0x4C, false),
                                           InputEvent::key(0xE2, false), InputEvent::key(0xE0, false)};
    EXPECT_EQ(engine().inputs, expected);
}

TEST_F(Control, NoInputOnceTheConnectionIsClosed) {
    report([](Engine& engine) { engine.onClosed("fin"); });
    session->sendInput(kit::RemoteInput::key(0x04, true));
    EXPECT_TRUE(engine().inputs.empty());
}

TEST_F(Control, ADisplayIsShownOnlyOnceTheHostSaysSo) {
    report([](Engine& engine) { engine.onDisplays({{1, "Uno", 800, 600}, {2, "Dos", 800, 600}}, 1); });
    // Display 1 is already the current one, so selecting it sends nothing.
    session->selectDisplay(1);
    EXPECT_TRUE(engine().displayRequests.empty());
    session->selectDisplay(2);
    EXPECT_EQ(engine().displayRequests, std::vector<std::uint32_t>{2});
    // The request alone changes nothing here; the ID would move only with a report from the host,
    // and none is made.
    EXPECT_EQ(session->displayID(), 1u);
}

TEST_F(Control, SoundIsToggledOnlyWhenTheHostCanSendIt) {
    session->toggleAudio();
    EXPECT_TRUE(engine().audioRequests.empty());
    EXPECT_FALSE(session->audioWanted());

    engine().audioAvailable = true;
    // The session learns that sound is available by probing, so one interval must pass on the
    // virtual clock before the toggle can work.
    advance(ViewerSession::probeInterval);
    ASSERT_TRUE(session->canPlayAudio());
    session->toggleAudio();
    EXPECT_EQ(engine().audioRequests, std::vector<bool>{true});
    EXPECT_FALSE(session->audioOn()) << "on only once the engine says so";
    report([](Engine& engine) { engine.onAudio(true, std::nullopt); });

    bool offBeforeTheEngine = false;
    // Records the state at the moment of the signal: sound is already off while the engine has
    // only the first request. Turning off is therefore shown before the engine is asked, unlike
    // turning on.
    QObject::connect(session.get(), &ViewerSession::audioOnChanged,
                     [&] { offBeforeTheEngine = !session->audioOn() && engine().audioRequests.size() == 1; });
    session->toggleAudio();
    EXPECT_TRUE(offBeforeTheEngine);
    EXPECT_EQ(engine().audioRequests, (std::vector<bool>{true, false}));
    EXPECT_FALSE(session->audioWanted());
}

TEST_F(Control, WantedSoundComesBackAfterAnAutomaticReconnectionButNotAManualOne) {
    // Prepares the viewers that the reconnections will make; the present one already exists and is
    // set by hand below.
    prepareViewer = [](FakeViewer& viewer) { viewer.audioAvailable = true; };
    engine().audioAvailable = true;
    advance(ViewerSession::probeInterval);
    session->toggleAudio();
    ASSERT_TRUE(session->audioWanted());

    // Marks the coming close as a lost connection, which is what leads to an automatic attempt
    // instead of a final end.
    engine().lost = true;
    report([](Engine& engine) { engine.onClosed("se perdió la conexión"); });
    // Counted before the clock moves, so that the viewer opened by the attempt is recognised as
    // new.
    const std::size_t lostAt = viewers.size();
    advance(1s);
    ASSERT_TRUE(waitUntil([&] { return openedSince(lostAt); }));
    report([](Engine& engine) { engine.onConnected(true, "222 222"); });
    advance(ViewerSession::probeInterval);
    // The request sits in the new viewer's own list and came without another toggle: the session
    // repeated the user's wish once the probe found sound.
    EXPECT_EQ(engine().audioRequests, std::vector<bool>{true});

    const std::size_t before = viewers.size();
    session->reconnect();
    ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
    // A manual reconnection forgets the wish, so sound stays off below although it is available
    // again.
    EXPECT_FALSE(session->audioWanted());
    report([](Engine& engine) { engine.onConnected(true, "333 333"); });
    advance(ViewerSession::probeInterval);
    EXPECT_TRUE(session->canPlayAudio());
    EXPECT_TRUE(engine().audioRequests.empty());
}

TEST_F(Control, TheHostsSharedFolderIsLearntByTheProbe) {
    engine().browsable = true;
    engine().rootName = "recepcion";
    advance(ViewerSession::probeInterval);
    EXPECT_TRUE(session->canBrowse());
    EXPECT_EQ(session->browseRootName(), std::optional<QString>(QStringLiteral("recepcion")));
    report([](Engine& engine) { engine.onClosed("fin"); });
    // What the probe learnt belongs to the connection, so closing withdraws both the permission
    // and the folder name.
    EXPECT_FALSE(session->canBrowse());
    EXPECT_FALSE(session->browseRootName());
}

}  // namespace
}  // namespace ov::app::testing
