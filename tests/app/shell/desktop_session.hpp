#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "testing/process/child_process.hpp"
#include "testing/process/sanitizer_reports.hpp"
#include "tests/kit/support/xvfb_server.hpp"
#include "tests/support/private_session_bus.hpp"

namespace ov::app::testing {

// A bare desktop for the tray tests: a private X server and a private
// D-Bus session bus, named in DISPLAY and DBUS_SESSION_BUS_ADDRESS for the
// whole test process; a tray register on that bus can be started and
// stopped. Made once, before the QApplication.
class DesktopSession {
public:
    // Throws when the X server or the bus cannot be started.
    DesktopSession();

    // Starts the tray register and waits until it owns its name.
    void startTray();
    // Ends the tray register; what was wrong with it when it did not end
    // as asked, with status 0, or its sanitizer found fault with it.
    std::optional<std::string> stopTray();

    // The items the tray register holds now, asked over the bus.
    static QStringList trayItems();

private:
    std::unique_ptr<kit::testing::XvfbServer> xServer_;
    ov::testing::PrivateSessionBus bus_;
    const ov::testing::SanitizerReports trayReports_;
    std::optional<ov::testing::ChildProcess> tray_;
};

}  // namespace ov::app::testing
