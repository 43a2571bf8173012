// The demo session: connected at once, with canned content and no network,
// engine or timer.
#include "app/core/demo_code.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

// No viewer_ or bridge_ is made here, so browse, selectDisplay and toggleAudio answer from their
// demo() branches without an engine.
void ViewerSession::startDemo() {
    setState(State::connected(true));
    setRttMs(9);
    setSecurityCode(QString::fromLatin1(demoSecurityCode));
    setControlAllowed(true);
    setDisplays({{1, "Pantalla 1 (principal)", 2560, 1440}, {2, "Pantalla 2", 1920, 1080}});
    setDisplayID(1);
    setCanBrowse(true);
    setBrowseRootName(QStringLiteral("recepcion"));
    if (services_.demo.audio) {
        setCanPlayAudio(true);
        setAudioOn(true);
    }
    // The screen source may be unset or give an empty buffer; either way the session stays
    // connected, with no frame queued and stats_ untouched.
    const kit::PixelBuffer screen = services_.demo.screen ? services_.demo.screen() : kit::PixelBuffer();
    if (!screen) return;
    sink_->enqueue(screen);
    kit::StatsSnapshot stats = stats_;
    stats.width = screen.width();
    setStats(stats);
    stats.height = screen.height();
    setStats(stats);
}

}  // namespace ov::app
