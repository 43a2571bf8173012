// Incoming requests and the sharing session, with the engine's callbacks
// played into the bridge of an engine host that stands in for the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "app/host/host_events.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "tests/app/host/host_rig.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;
using bindings::VideoCodec;

// Member order matters here: the identity is registered with the local services before SetUp runs,
// and the rig, declared after them, is destroyed before the network its web client uses.
class HostSession : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host().start(local.client(), identity);
        // Starting is asynchronous, so each test begins only once the first engine host, fake(0),
        // is online. A failed ASSERT here skips the test body.
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
        // Forgets what starting up did to the panels, so a test sees only the calls it caused
        // itself.
        rig.panels->calls.clear();
    }

    // Plays a request into the newest engine host's bridge. The bridge only posts the event, so
    // the service knows nothing of it until deliver() has run; callers can check the result
    // straight away.
    void incoming(const std::string& id, const std::string& label, bool unattended = false) {
        rig.engine().onIncoming(id, label, unattended);
        HostRig::deliver();
    }

    // The session is always "s1" with the same security code. The viewer therefore gets a label
    // only if a request with the id "s1" came before it.
    void connected(std::vector<VideoCodec> codecs = {VideoCodec::h264}, bool direct = true) {
        rig.engine().onViewerConnected("s1", direct, "123 456", std::move(codecs));
        HostRig::deliver();
    }

    // Counts the encoders made since the rig was built, not those running now. The comparison is
    // exact: one encoder too many makes this wait out its ten seconds and return false, just as
    // one too few does.
    bool captureRuns(std::size_t runs) {
        return eventually([&] { return rig.encoders.made().size() == runs; });
    }

    LocalServices local;
    HostRig rig{true};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
};

TEST_F(HostSession, AnUnansweredRequestIsRefusedAfterOneMinute) {
    incoming("s1", "ana@example.com");
    ASSERT_EQ(rig.host().incoming(), (HostIncoming{QStringLiteral("s1"), QStringLiteral("ana@example.com")}));
    EXPECT_EQ(rig.panels->calls,
              (QStringList{QStringLiteral("showIncoming"), QStringLiteral("requestAttention")}));
    EXPECT_EQ(rig.sound->plays, 1);

    // Checks both sides of the limit: at 59999 ms the request is still there, and one more
    // millisecond makes the full 60000 ms and ends it.
    rig.clock.advance(59999ms);
    EXPECT_TRUE(rig.host().incoming());
    rig.clock.advance(1ms);
    EXPECT_FALSE(rig.host().incoming());
    // The other side reads the same text as for a refusal by hand, so it cannot tell that nobody
    // answered.
    EXPECT_TRUE(rig.fake().called("reject s1: La otra persona ha rechazado la conexión"));
}

TEST_F(HostSession, AnAnswerActsOnTheRequestShownAndEndsItsTimeOut) {
    incoming("s1", "ana");
    // A8: a second request does not take the place of the one shown.
    incoming("s2", "bea");
    EXPECT_EQ(rig.host().incoming()->id, QStringLiteral("s1"));
    // The second request is turned away at once with a text of its own, and the first stays on the
    // panel.
    EXPECT_TRUE(rig.fake().called("reject s2: Ese equipo está atendiendo otra solicitud de conexión"));

    rig.host().accept();
    EXPECT_TRUE(rig.fake().called("accept s1"));
    EXPECT_FALSE(rig.host().incoming());
    // Two minutes is well past the one-minute limit, so a time-out left running after the answer
    // would have refused s1 by now.
    rig.clock.advance(2min);
    EXPECT_FALSE(rig.fake().called("reject s1: La otra persona ha rechazado la conexión"));

    // Without a request an answer does nothing.
    const auto before = rig.fake().calls().size();
    rig.host().accept();
    rig.host().reject();
    // Comparing the number of calls catches any message to the engine host, not just a second
    // accept or reject.
    EXPECT_EQ(rig.fake().calls().size(), before);
}

TEST_F(HostSession, ARequestGoesWhenItsEngineHostCanNoLongerAnswerIt) {
    const struct {
        const char* name;
        std::function<void()> loseEngineHost;
    } cases[] = {
        {"server lost",
         [&] {
             rig.engine().onDisconnected("link lost");
             HostRig::deliver();
         }},
        {"reconnected", [&] { rig.host().reconnect(); }},
    };
    // Both cases run on one rig and use the id s1 again. A request that was lost without an answer
    // must therefore be shown when it is brought again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        incoming("s1", "ana");
        ASSERT_TRUE(rig.host().incoming());
        // The reference stays valid while more engine hosts are made, because the rig keeps each
        // fake through a shared pointer and never drops one.
        FakeEngineHost& asked = *rig.fakes.back();
        c.loseEngineHost();
        EXPECT_FALSE(rig.host().incoming());
        // Its time-out went with it: nothing is refused later on anyone's behalf.
        rig.clock.advance(2min);
        // The two minutes also cover the delay before a lost server is tried again, so the next
        // pass starts online with a new engine host.
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
        // A late refusal could go to the old engine host or to its replacement, so every one made
        // so far is checked.
        for (const auto& fake : rig.fakes) {
            EXPECT_FALSE(fake->called("reject s1: La otra persona ha rechazado la conexión"));
        }
        EXPECT_FALSE(asked.called("accept s1"));
    }
}

TEST_F(HostSession, ARequestBroughtByAnEngineHostThatFailsToStartGoes) {
    // Must be set before reconnect(), since a fake takes the value when it is made. SetUp made the
    // first fake, so a size of two means that the held one exists.
    rig.nextStartWaits = true;
    rig.host().reconnect();
    ASSERT_TRUE(eventually([&] { return rig.fakes.size() == 2; }));
    // The new engine host's bridge is current while it registers: its request is shown.
    incoming("s2", "bea");
    ASSERT_TRUE(rig.host().incoming());
    // Set on the fake itself, because nextStartFailure was already read when this fake was made.
    // Once released, the waiting start ends with this error.
    rig.fake(1).failure = bindings::CoreError::invalidArgument("Sin conexión con el servidor");
    rig.fake(1).release();
    ASSERT_TRUE(eventually([&] { return rig.host().state().kind == HostState::Kind::offline; }));
    // The request came through a bridge that was current at the time, but with the start failed
    // there is no engine host left to carry an answer.
    EXPECT_FALSE(rig.host().incoming());
}

TEST_F(HostSession, AnAcceptanceBeforeTheEngineHostIsOnlineSaysWhyAndCanBeGivenAgain) {
    rig.nextStartWaits = true;
    rig.host().reconnect();
    ASSERT_TRUE(eventually([&] { return rig.fakes.size() == 2; }));
    // A failed check must not leave the start waiting for ever.
    const auto releaseStart = qScopeGuard([&] { rig.fake(1).release(); });
    incoming("s2", "bea");
    // The spy has to exist before accept() is called, as it counts only the signals sent after it
    // was made.
    QSignalSpy failureChanges(&rig.host(), &HostService::answerFailureChanged);

    rig.host().accept();
    EXPECT_EQ(rig.host().answerFailure(),
              QStringLiteral("No se ha podido aceptar: este equipo aún no está conectado al servidor."));
    EXPECT_EQ(failureChanges.count(), 1);
    // The request stays for another try; nothing went to an engine host.
    ASSERT_TRUE(rig.host().incoming());
    EXPECT_EQ(rig.host().incoming()->id, QStringLiteral("s2"));
    EXPECT_FALSE(rig.fake(1).called("accept s2"));

    rig.fake(1).release();
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    // Going online clears the message but keeps the request, so the same accept() now reaches the
    // engine host.
    EXPECT_TRUE(rig.host().answerFailure().isEmpty());
    rig.host().accept();
    EXPECT_TRUE(rig.fake(1).called("accept s2"));
    EXPECT_FALSE(rig.host().incoming());
}

TEST_F(HostSession, ARefusalOrTimeOutBeforeTheEngineHostIsOnlineTakesTheRequestAway) {
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"refused", [&] { rig.host().reject(); }},
        {"timed out", [&] { rig.clock.advance(HostService::incomingTimeoutDelay); }},
    };
    rig.nextStartWaits = true;
    rig.host().reconnect();
    ASSERT_TRUE(eventually([&] { return rig.fakes.size() == 2; }));
    const auto releaseStart = qScopeGuard([&] { rig.fake(1).release(); });
    // Both passes bring s2. A refusal given before the engine host is online does not count as an
    // answer already given: if the second s2 were ignored, accept() would have nothing to act on
    // and the check for a failure text would stop the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        incoming("s2", "bea");
        // Accepting too early leaves a failure text behind, which the end of the request then has
        // to clear along with the request.
        rig.host().accept();
        ASSERT_FALSE(rig.host().answerFailure().isEmpty());
        c.end();
        EXPECT_FALSE(rig.host().incoming());
        EXPECT_TRUE(rig.host().answerFailure().isEmpty());
    }
    rig.fake(1).release();
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    // The early acceptances were not queued: going online sends none of them.
    EXPECT_FALSE(rig.fake(1).called("accept s2"));
}

TEST_F(HostSession, ARequestFromAnEngineHostThatIsGoneIsNotShown) {
    const struct {
        const char* name;
        std::function<void()> loseEngineHost;
    } cases[] = {
        {"server lost",
         [&] {
             rig.engine().onDisconnected("link lost");
             HostRig::deliver();
         }},
        {"failed to start",
         [&] {
             // The next fake takes this error when reconnect() makes it, so its start fails
             // without being held first.
             rig.nextStartFailure = bindings::CoreError::invalidArgument("Sin conexión con el servidor");
             rig.host().reconnect();
             ASSERT_TRUE(eventually([&] { return rig.host().state().kind == HostState::Kind::offline; }));
         }},
    };
    // The virtual clock stands still throughout, so the reconnection that follows a lost server
    // does not come due, and the request arrives while the service is offline.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.loseEngineHost();
        // An ASSERT inside a case's lambda leaves only that lambda, so the state is checked again
        // here, where a failure ends the test.
        ASSERT_EQ(rig.host().state().kind, HostState::Kind::offline);
        incoming("s1", "ana");
        EXPECT_FALSE(rig.host().incoming());
        EXPECT_FALSE(rig.panels->calls.contains(QStringLiteral("showIncoming")));
    }
}

TEST_F(HostSession, AnUnattendedRequestIsAcceptedAtOnceEvenWhileAnotherWaits) {
    incoming("s1", "ana");
    // Drops the calls that s1 caused; anything recorded after this would come from the unattended
    // request.
    rig.panels->calls.clear();
    incoming("s2", "bea", true);
    EXPECT_TRUE(rig.fake().called("accept s2"));
    EXPECT_EQ(rig.host().incoming()->id, QStringLiteral("s1"));
    EXPECT_TRUE(rig.panels->calls.isEmpty());
    // The one sound is that of s1. The unattended request is accepted without a sound or a panel,
    // and s1 goes on waiting for its own answer.
    EXPECT_EQ(rig.sound->plays, 1);
}

// A server that saw a valid session token may bring its request again: the
// answer given stands, and the request neither shows nor sounds again.
TEST_F(HostSession, ARequestAlreadyAnsweredIsNotAskedAgain) {
    // Each way of answering gets its own id, because an answered id stays answered for the
    // following passes. Running out of time counts as an answer too.
    const struct {
        const char* id;
        std::function<void()> answer;
        const char* answered;
    } cases[] = {
        {"s1", [&] { rig.host().accept(); }, "accept s1"},
        {"s2", [&] { rig.host().reject(); }, "reject s2: La otra persona ha rechazado la conexión"},
        {"s3", [&] { rig.clock.advance(HostService::incomingTimeoutDelay); },
         "reject s3: La otra persona ha rechazado la conexión"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        incoming(c.id, "ana");
        ASSERT_TRUE(rig.host().incoming());
        c.answer();
        ASSERT_TRUE(rig.fake().called(c.answered));
        const int plays = rig.sound->plays;
        const auto calls = rig.fake().calls().size();
        // The repeat comes in both forms. The unattended one matters most: for a new id it would
        // be accepted at once, which here would overturn a refusal.
        for (const bool unattended : {false, true}) incoming(c.id, "ana", unattended);
        EXPECT_FALSE(rig.host().incoming());
        EXPECT_EQ(rig.sound->plays, plays);
        EXPECT_EQ(rig.fake().calls().size(), calls) << "answered a second time";
    }
}

TEST_F(HostSession, ARequestTurnedAwayAsBusyIsNotAskedAgain) {
    incoming("s1", "ana");
    incoming("s2", "bea");
    ASSERT_TRUE(rig.fake().called("reject s2: Ese equipo está atendiendo otra solicitud de conexión"));
    // Takes s1 off the panel first. With s1 still there, a repeated s2 would not be shown in any
    // case, and the test would prove nothing.
    rig.host().reject();
    const auto calls = rig.fake().calls().size();
    incoming("s2", "bea");
    EXPECT_FALSE(rig.host().incoming());
    // The one sound belongs to s1; neither the first s2 nor its repeat made any.
    EXPECT_EQ(rig.sound->plays, 1);
    EXPECT_EQ(rig.fake().calls().size(), calls);
}

// The encoder here is software: H.264 wherever the viewer decodes it, HEVC
// only for a viewer that decodes nothing else.
TEST_F(HostSession, AConnectedViewerIsSharedUnderItsLabelWithTheCodecItOffers) {
    struct Case {
        std::vector<VideoCodec> offered;
        kit::VideoCodec used;
    };
    // The first two rows differ only in order, which shows that the viewer's order does not
    // decide. The last row offers nothing at all and falls back to H.264.
    const Case cases[] = {{{VideoCodec::hevc, VideoCodec::h264}, kit::VideoCodec::h264},
                          {{VideoCodec::h264, VideoCodec::hevc}, kit::VideoCodec::h264},
                          {{VideoCodec::hevc}, kit::VideoCodec::hevc},
                          {{VideoCodec::h264}, kit::VideoCodec::h264},
                          {{}, kit::VideoCodec::h264}};
    // Unattended, so it is accepted without an answer. It is played once for all the rows, so the
    // label "ana" has to outlast each viewer's leaving to be shown for the next one.
    incoming("s1", "ana", true);
    std::size_t runs = 0;
    for (const Case& test : cases) {
        connected(test.offered, false);
        // Each connection makes exactly one encoder, so the total follows the row: 1 after the
        // first, 5 after the last. Waiting for it also makes sure that back() is this row's
        // encoder.
        ASSERT_TRUE(captureRuns(++runs));
        EXPECT_EQ(rig.encoders.made().back().codec, test.used);
        // Width and bitrate are the same whichever codec is chosen.
        EXPECT_EQ(rig.encoders.made().back().width, 1920);
        EXPECT_EQ(rig.encoders.made().back().bitrate, 12000000);
        EXPECT_EQ(rig.host().state(), HostState::sharing(QStringLiteral("ana"), false));
        EXPECT_EQ(rig.host().securityCode(), QStringLiteral("123 456"));
        rig.engine().onViewerDisconnected("s1", "bye");
        HostRig::deliver();
        EXPECT_EQ(rig.host().state(), HostState::online());
    }
}

// With a hardware encoder HEVC costs no more than H.264 and saves bits.
TEST_F(HostSession, AHostWithAHardwareEncoderPrefersHevc) {
    struct Case {
        std::vector<VideoCodec> offered;
        kit::VideoCodec used;
    };
    const Case cases[] = {{{VideoCodec::h264, VideoCodec::hevc}, kit::VideoCodec::hevc},
                          {{VideoCodec::h264}, kit::VideoCodec::h264}};
    rig.hardwareEncoder = true;
    // The flag is read while the parts are put together, so the service SetUp started does not
    // know of it. The new service has not been started and must go online by itself.
    rig.remake();
    rig.host().start(local.client(), identity);
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    // Counting can start from zero because no viewer connected to the first service, so it made no
    // encoder.
    std::size_t runs = 0;
    for (const Case& test : cases) {
        connected(test.offered);
        ASSERT_TRUE(captureRuns(++runs));
        EXPECT_EQ(rig.encoders.made().back().codec, test.used);
        rig.engine().onViewerDisconnected("s1", "bye");
        HostRig::deliver();
    }
}

TEST_F(HostSession, AViewerWithoutARememberedLabelIsSomeone) {
    connected();
    // No request with the id s1 came before this viewer, so there is no label to show and the
    // general word takes its place.
    EXPECT_EQ(rig.host().state(), HostState::sharing(QStringLiteral("Alguien"), true));
    EXPECT_TRUE(rig.panels->calls.contains(QStringLiteral("showSharing")));
}

TEST_F(HostSession, TheViewersLeavingEndsThisSidesPartOfTheSession) {
    connected();
    ASSERT_TRUE(captureRuns(1));
    rig.host().setAllowControl(true);
    rig.engine().onViewerDisconnected("s1", "closed");
    HostRig::deliver();
    EXPECT_EQ(rig.host().state(), HostState::online());
    EXPECT_TRUE(rig.panels->calls.contains(QStringLiteral("hideSharing")));
    // The code of the last session can still be read after its viewer has left.
    EXPECT_EQ(rig.host().securityCode(), QStringLiteral("123 456"));
    // A leave while online changes no state.
    rig.engine().onViewerDisconnected("s1", "closed");
    HostRig::deliver();
    EXPECT_EQ(rig.host().state(), HostState::online());
}

TEST_F(HostSession, LosingTheServerWhileSharingEndsTheSessionAndReconnects) {
    connected();
    rig.engine().onDisconnected("link lost");
    HostRig::deliver();
    // A1: the old engine host is stopped, which ends the viewer's session.
    EXPECT_TRUE(rig.fake(0).called("stop"));
    // The new attempt waits on the virtual clock, so this state holds until the test moves the
    // time on.
    EXPECT_EQ(rig.host().state(), HostState::offline(QStringLiteral("Reconectando…")));
    EXPECT_TRUE(rig.panels->calls.contains(QStringLiteral("hideSharing")));
    EXPECT_FALSE(rig.host().core());
    rig.clock.advance(3s);
    EXPECT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    // Exactly one new engine host was made: the loss led to a single reconnection.
    EXPECT_EQ(rig.fakes.size(), 2u);
}

TEST_F(HostSession, EveryEndOfASessionStopsCaptureClipboardWatchingAndAudio) {
    struct Case {
        const char* copied;
        std::function<void()> end;
    };
    // The text of each case is both its trace name and what it copies. The texts differ so that a
    // clipboard call left from an earlier pass cannot be taken for this one's.
    const Case cases[] = {
        {"tras la salida del visor",
         [&] {
             rig.engine().onViewerDisconnected("s1", "closed");
             HostRig::deliver();
         }},
        {"tras perder el servidor",
         [&] {
             rig.engine().onDisconnected("link lost");
             HostRig::deliver();
             // Lets the delayed reconnection come due; otherwise the wait for the online state
             // below would run out.
             rig.clock.advance(3s);
         }},
        {"tras reconectar", [&] { rig.host().reconnect(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.copied);
        connected();
        // Counts running encoders instead of those made, since the number made grows with each
        // pass.
        ASSERT_TRUE(eventually([&] { return rig.encoders.running() == 1; }));
        // Sets the audio flag first, so that finding it false after the end shows that the end
        // cleared it.
        rig.engine().onAudioSending(true);
        HostRig::deliver();

        test.end();
        EXPECT_TRUE(eventually([&] { return rig.encoders.running() == 0; }));
        EXPECT_FALSE(rig.host().sendingAudio());
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
        // A copy made now belongs to no session: no poll reports it to the engine host.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(test.copied));
        // Three intervals of real time give a watch that was wrongly left running several chances
        // to see the copy.
        QTest::qWait(int(3 * kit::ClipboardSync::pollInterval.count()));
        EXPECT_FALSE(rig.fakes.back()->called(std::string("sendClipboard ") + test.copied));
    }
}

TEST_F(HostSession, ACaptureRestartUnderWayWhenTheViewerLeavesStartsNothing) {
    connected();
    ASSERT_TRUE(captureRuns(1));
    // An encoder error asks for a restart, and the viewer leaves while its stop is under way.
    rig.encoders.holdReleases();
    // Lets the held releases go even when an ASSERT leaves the test early. They are also let go by
    // hand further down, so this may be the second call.
    const auto letGo = qScopeGuard([&] { rig.encoders.letReleasesGo(); });
    rig.encoders.failLast();
    HostRig::deliver();
    rig.engine().onViewerDisconnected("s1", "closed");
    HostRig::deliver();
    // The next viewer's capture is started by its own connect, not by the old restart.
    connected();
    rig.encoders.letReleasesGo();
    // Accepts more than two, so that an extra capture does not end the test here but shows up in
    // the exact count at the end.
    ASSERT_TRUE(eventually([&] { return rig.encoders.made().size() >= 2; }));
    HostRig::deliver();
    rig.engine().onViewerDisconnected("s1", "closed");
    HostRig::deliver();
    EXPECT_TRUE(eventually([&] { return rig.encoders.running() == 0; }));
    // One encoder for the first viewer and one for the second. A restart surviving from the first
    // session would have made a third.
    EXPECT_EQ(rig.encoders.made().size(), 2u);
}

// A failure that the pipeline reports while the session it captured for
// ends reaches this side after the next viewer's connect: it is that
// session's, and the next one keeps its own restart.
TEST_F(HostSession, ACaptureFailureOfAnEndedSessionLeavesTheNextOneAlone) {
    connected();
    ASSERT_TRUE(captureRuns(1));
    // Holding the release keeps the first session's stop unfinished, so the next viewer connects
    // before a second encoder exists and failLast() still reaches the first one.
    rig.encoders.holdReleases();
    const auto letGo = qScopeGuard([&] { rig.encoders.letReleasesGo(); });
    rig.engine().onViewerDisconnected("s1", "closed");
    HostRig::deliver();
    connected();
    // The ended session's encoder fails while its stop is under way.
    rig.encoders.failLast();
    HostRig::deliver();
    rig.encoders.letReleasesGo();
    // The second encoder comes from the new viewer's connection. The count stays at two because
    // the old failure asks for no capture of its own.
    ASSERT_TRUE(captureRuns(2));
    HostRig::deliver();

    // A session has one restart. If the old failure had been charged to this session, this error
    // would end it; instead a third encoder appears and the viewer stays connected.
    rig.encoders.failLast();
    EXPECT_TRUE(captureRuns(3));
    HostRig::deliver();
    EXPECT_FALSE(rig.fake().called("disconnectViewer: No se pudo capturar la pantalla del otro equipo"));
}

// A request nobody answered names no session.
TEST_F(HostSession, EventsOfAnOlderEngineHostAreDroppedAndSoIsTheLabelOfItsRequest) {
    // Keeps hold of the first bridge, since rig.engine() means the newest one after the
    // reconnection.
    const std::shared_ptr<bindings::HostDelegate> old = rig.fake(0).delegate;
    rig.host().reconnect();
    ASSERT_TRUE(
        eventually([&] { return rig.fakes.size() == 2 && rig.host().state() == HostState::online(); }));
    old->onIncoming("s9", "carla", false);
    // Had this event been applied, the state would be sharing instead of online.
    old->onViewerConnected("s9", true, "999 999", {});
    HostRig::deliver();
    EXPECT_FALSE(rig.host().incoming());
    EXPECT_EQ(rig.host().state(), HostState::online());
    connected();
    EXPECT_EQ(rig.host().state(), HostState::sharing(QStringLiteral("Alguien"), true));
}

TEST_F(HostSession, ClipboardTextCrossesBothWays) {
    connected();
    rig.engine().onClipboard("del visor");
    HostRig::deliver();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("del visor"));
    QGuiApplication::clipboard()->setText(QStringLiteral("del anfitrión"));
    // The local copy is noticed by polling, so the call to the engine host comes some time after
    // setText() and has to be waited for.
    EXPECT_TRUE(eventually([&] { return rig.fake().called("sendClipboard del anfitrión"); }));
}

TEST_F(HostSession, ACaptureErrorRestartsCaptureOnceAndThenEndsTheSession) {
    connected();
    ASSERT_TRUE(captureRuns(1));
    rig.encoders.failLast();
    ASSERT_TRUE(captureRuns(2));
    // The first error is handled by the restart alone, and the viewer is told nothing.
    EXPECT_FALSE(rig.fake().called("disconnectViewer: No se pudo capturar la pantalla del otro equipo"));
    rig.encoders.failLast();
    EXPECT_TRUE(eventually([&] {
        return rig.fake().called("disconnectViewer: No se pudo capturar la pantalla del otro equipo");
    }));
    // The second error ends the session instead of trying again, so no third encoder is made.
    EXPECT_EQ(rig.encoders.made().size(), 2u);
}

TEST_F(HostSession, ADisplayThatIsNotListedIsNotChosen) {
    connected();
    ASSERT_TRUE(captureRuns(1));
    // Counted once capture runs, so that the calls made by connecting itself are left out of the
    // comparison.
    const auto published = rig.fake().calls().size();
    rig.engine().onSelectDisplay(77);
    HostRig::deliver();
    EXPECT_EQ(rig.fake().calls().size(), published);
    // The capture under way is not restarted either.
    EXPECT_EQ(rig.encoders.made().size(), 1u);
}

TEST_F(HostSession, TheEnginesQuestionsFollowTheSettings) {
    // These questions are answered directly by return value, so no deliver() is needed between
    // changing a setting and asking.
    bindings::HostDelegate& bridge = rig.engine();
    EXPECT_EQ(bridge.incomingFilesFolder(), HostService::filesFolder().toStdString());
    EXPECT_EQ(bridge.sharedFilesRoot(), QDir::homePath().toStdString());
    EXPECT_TRUE(bridge.audioAllowed());
    EXPECT_FALSE(bridge.canChangeResolution());

    rig.host().setReceiveFiles(false);
    rig.host().setShareFiles(false);
    rig.host().setAllowAudio(false);
    // The same bridge gives the new answers without a reconnection. An empty optional means that
    // the folder is not offered.
    EXPECT_FALSE(bridge.incomingFilesFolder());
    EXPECT_FALSE(bridge.sharedFilesRoot());
    EXPECT_FALSE(bridge.audioAllowed());

    // A new engine host starts with the settings as they are.
    rig.host().reconnect();
    ASSERT_TRUE(
        eventually([&] { return rig.fakes.size() == 2 && rig.host().state() == HostState::online(); }));
    // Asks through rig.engine() because the reference taken at the start still points to the first
    // engine host's bridge.
    EXPECT_FALSE(rig.engine().incomingFilesFolder());
    EXPECT_FALSE(rig.engine().audioAllowed());
}

TEST_F(HostSession, SwitchingControlTellsTheEngineOnEveryWrite) {
    // Fetches the calls afresh each time, so each use counts what has been sent up to that moment.
    const auto count = [&](const std::string& line) {
        const auto calls = rig.fake().calls();
        return std::count(calls.begin(), calls.end(), line);
    };
    QSignalSpy changed(&rig.host(), &HostService::allowControlChanged);
    // Starting the engine host may already have sent this line, so the check below looks at the
    // increase and not at the total.
    const auto before = count("setControlAllowed true");
    rig.host().setAllowControl(true);
    EXPECT_EQ(count("setControlAllowed true"), before + 1);
    rig.host().setAllowControl(false);
    rig.host().setAllowControl(false);
    EXPECT_EQ(count("setControlAllowed false"), 2);
    // Three writes give one signal. Control was already allowed, so writing true changes nothing,
    // the first false is a change, and the second false is not; the engine host is still told each
    // time.
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace ov::app::testing
