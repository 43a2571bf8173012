#pragma once

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/core/virtual_clock.hpp"
#include "app/host/host_service.hpp"
#include "services/web/remote_api.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "testing/web_fixture/web_fixture.hpp"
#include "tests/app/host/host_fakes.hpp"
#include "tests/kit/support/qstring_printer.hpp"
#include "tests/support/await_task.hpp"

namespace ov::app::testing {

using ov::testing::await;

// Processes events until `done`, for at most ten seconds.
bool eventually(const std::function<bool()>& done);

// The local web service and signalling server, agreeing on the key that
// signs their tokens; the web service names the signalling server as its relay.
class LocalServices {
public:
    LocalServices();
    // Lets the requests still on their way end first: the web client's
    // network must outlive them.
    ~LocalServices();

    // A client of the web service with short time-outs.
    std::shared_ptr<services::RemoteAPI> client();
    // Registers a new anonymous device and gives its identity.
    services::DeviceIdentity registerDevice(const QString& name);
    bindings::ServerInfo serverInfo() const;

    std::array<std::uint8_t, 32> seed;
    ov::testing::WebFixture web;
    std::unique_ptr<ov::testing::SignalServer> signal;
    QNetworkAccessManager network;
};

// A host service on a virtual clock, with recording panels, file manager
// and sound, a keychain in memory, settings in a file of its own, and
// encoders that make nothing, and stand-ins for the engine hosts; or, with
// `fakeEngine` false, the engine's own hosts and the kit's encoders.
class HostRig {
public:
    explicit HostRig(bool fakeEngine);
    ~HostRig();

    HostService& host() { return *service; }
    // The engine hosts made so far, when they are fakes.
    FakeEngineHost& fake(std::size_t index = 0) { return *fakes.at(index); }
    // The bridge of the newest engine host, which stands for the engine's callbacks.
    bindings::HostDelegate& engine() { return *fakes.back()->delegate; }
    // Lets the events the bridge posted be applied.
    static void deliver();
    // A new host service in place of the current one, reading the same settings.
    void remake();

    VirtualClock clock;
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<RecordingPanels> panels = std::make_shared<RecordingPanels>();
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
    std::shared_ptr<CountingSound> sound = std::make_shared<CountingSound>();
    RecordingEncoders encoders;
    std::vector<std::shared_ptr<FakeEngineHost>> fakes;
    // Set before the service is made: a start of the next fakes fails or waits.
    std::optional<bindings::CoreError> nextStartFailure;
    bool nextStartWaits = false;
    // Set before the service is made: the encoders it is given work in hardware.
    bool hardwareEncoder = false;
    // Set before the service is made: its encoders, in place of the recording ones.
    kit::EncoderFactory makeEncoder;
    // Set before the service is made: where the viewer's input lands, in place of the X server.
    std::shared_ptr<InputTarget> input;
    std::unique_ptr<HostService> service;

private:
    HostServiceParts parts();

    bool fakeEngine_;
};

}  // namespace ov::app::testing

namespace ov::app {

inline void PrintTo(const HostState& state, std::ostream* out) {
    static const char* const kinds[] = {"offline", "starting", "online", "sharing"};
    *out << kinds[int(state.kind)] << "(" << state.message.toStdString() << state.label.toStdString()
         << (state.direct ? ", direct" : "") << ")";
}

}  // namespace ov::app
