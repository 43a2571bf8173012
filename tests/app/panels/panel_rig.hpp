#pragma once

#include <QImage>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/virtual_clock.hpp"
#include "app/host/host_panels_relay.hpp"
#include "app/host/host_service.hpp"
#include "app/panels/floating_panels.hpp"
#include "tests/app/host/host_fakes.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/support/isolated_name.hpp"

namespace ov::app::testing {

// The private X server (":N") the tests run on.
const std::string& testXDisplay();

// A host service on a virtual clock with the real floating panels, the
// desktop's file revealer (on the tests' private bus; none while
// `desktopShowsFiles` is false), a keychain in
// memory, settings in a file of its own, encoders that make nothing and
// stand-ins for the engine hosts.
class PanelRig {
public:
    PanelRig();
    ~PanelRig();

    HostService& host() { return *service; }
    FloatingPanels& panels() { return *floating; }
    // The newest engine host, and its bridge, which stands for the engine's callbacks.
    FakeEngineHost& engineHost() { return *fakes.back(); }
    bindings::HostDelegate& engine() { return *fakes.back()->delegate; }
    // Lets the events the bridge posted be applied.
    static void deliver();

    VirtualClock clock;
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::shared_ptr<HostPanelsRelay> relay = std::make_shared<HostPanelsRelay>();
    RecordingEncoders encoders;
    std::vector<std::shared_ptr<FakeEngineHost>> fakes;
    // The next engine host's start waits until released.
    bool nextStartWaits = false;
    // Whether the desktop has anything that shows files and folders.
    bool desktopShowsFiles = true;
    std::unique_ptr<HostService> service;
    std::shared_ptr<FloatingPanels> floating;
};

using ov::testing::isolated;

// A test whose host service is online, with a stand-in engine host.
class OnlinePanelsTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The engine reports a request that needs the user's answer.
    void incoming(const std::string& id, const std::string& label);
    // The engine reports the viewer's session established.
    void connected(bool direct);

    LocalServices local;
    PanelRig rig;
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Equipo de Ana"));
};

// The view of type `View` inside a panel's window; none before it is shown.
template <class View>
View* viewOf(const FloatingPanel& panel) {
    return panel.window() ? panel.window()->findChild<View*>() : nullptr;
}

// Keeps `image` as `name`.png among the build's artefacts, for a person to look at.
void keep(const QImage& image, const QString& name);

// Expects every label visible in `panel` to have the room its text needs.
void expectRoomForEveryText(const QWidget& panel);

// The texts of every label in `widget` that is visible in it.
QStringList visibleTexts(const QWidget& widget);

}  // namespace ov::app::testing
