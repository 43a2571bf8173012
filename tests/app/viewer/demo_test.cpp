// The demo session: canned content, no network, no engine.
#include "app/core/demo_code.hpp"
#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {
namespace {

using State = ViewerSession::State;

// Each test builds its session through startDemo(), which passes the choice of sound and the
// source of the picture.
class Demo : public SessionRig {
protected:
    ViewerSession& startDemo(bool audio, std::function<kit::PixelBuffer()> screen) {
        // Taken before the session exists, so that requests made by the rig's own set-up are not
        // blamed on the demo.
        requestsBefore = web.requests().size();
        makeSession(services(ViewerDemo{true, audio, std::move(screen)}));
        session->startDemo();
        return *session;
    }

    qsizetype requestsBefore = 0;
};

TEST_F(Demo, ADemoSessionLooksConnectedWithoutAnyRequest) {
    ViewerSession& s =
        startDemo(false, [] { return kit::PixelBuffer::allocate(kit::PixelFormat::bgra, 1920, 1200); });
    EXPECT_EQ(s.state(), State::connected(true));
    EXPECT_EQ(s.rttMs(), 9);
    EXPECT_EQ(s.securityCode(), std::optional<QString>(QString::fromLatin1(demoSecurityCode)));
    EXPECT_TRUE(s.controlAllowed());
    const std::vector<bindings::DisplayInfo> displays{{1, "Pantalla 1 (principal)", 2560, 1440},
                                                      {2, "Pantalla 2", 1920, 1080}};
    EXPECT_EQ(s.displays(), displays);
    EXPECT_EQ(s.displayID(), 1u);
    EXPECT_TRUE(s.canBrowse());
    EXPECT_EQ(s.browseRootName(), std::optional<QString>(QStringLiteral("recepcion")));
    EXPECT_FALSE(s.canPlayAudio());
    EXPECT_FALSE(s.audioOn());
    EXPECT_EQ(s.stats().width, 1920);
    EXPECT_EQ(s.stats().height, 1200);
    EXPECT_EQ(s.stats().fps, 0);
    EXPECT_EQ(s.sink().videoSize(), QSize(1920, 1200));

    s.selectDisplay(2);
    EXPECT_EQ(s.displayID(), 2u) << "shown at once";
    s.sendInput(kit::RemoteInput::key(0x04, true));
    // Neither the key above nor this reconnection may create a viewer; the check on viewers below
    // covers both.
    s.reconnect();
    // Long enough for a probe, a statistics tick or a reconnection attempt to fire if one had been
    // scheduled.
    advance(10min);
    EXPECT_TRUE(viewers.empty());
    EXPECT_EQ(s.stats().width, 1920) << "no statistics timer runs";
    s.close();
    EXPECT_EQ(s.state(), State::closed(QStringLiteral("Sesión cerrada")));
    EXPECT_FALSE(s.canBrowse());
    // Comes after close(), so it also covers the end of the session, where a real one would report
    // to the service.
    EXPECT_EQ(web.requests().size(), requestsBefore);
}

TEST_F(Demo, SoundIsOfferedWhenAskedForAndTogglesLocally) {
    // The empty function stands for no picture source at all, which must not prevent the start.
    ViewerSession& s = startDemo(true, {});
    EXPECT_TRUE(s.canPlayAudio());
    EXPECT_TRUE(s.audioOn());
    s.toggleAudio();
    EXPECT_FALSE(s.audioOn());
    s.toggleAudio();
    EXPECT_TRUE(s.audioOn());
}

TEST_F(Demo, WithoutAPictureTheScreenStaysEmpty) {
    // Here the source exists but returns a null buffer; the statistics then stay empty instead of
    // showing a size.
    ViewerSession& s = startDemo(false, [] { return kit::PixelBuffer(); });
    EXPECT_EQ(s.stats(), kit::StatsSnapshot::empty());
    EXPECT_EQ(s.sink().videoSize(), QSize(0, 0));
}

}  // namespace
}  // namespace ov::app::testing
