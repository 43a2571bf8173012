#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "services/keychain/device_identity.hpp"
#include "services/web/remote_api.hpp"

namespace ov::app {

// What the application model asks of the host service, this computer's one
// host controller. The host service implements it next to its QObject base;
// tests put a fake behind it. Main thread only.
class HostServiceInterface {
public:
    virtual ~HostServiceInterface() = default;

    // Keeps the web client and identity, takes the identity's remote ID as
    // this computer's and connects in the background; returns at once and
    // reports progress in its own state.
    virtual void start(std::shared_ptr<services::RemoteAPI> api, services::DeviceIdentity identity) = 0;
    // Connects again (new device token, new registration); nothing before `start`.
    virtual void reconnect() = 0;
    // Before `start`: shows why the program could not start (offline with
    // `reason`) until a start follows; nothing once started.
    virtual void showStartupFailure(QString reason) = 0;
    // Demo start: online under `remoteID`, without engine or network.
    virtual void startDemo(QString remoteID) = 0;
    // This computer's nine-digit remote ID, once known.
    virtual std::optional<QString> remoteID() const = 0;

protected:
    HostServiceInterface() = default;
};

}  // namespace ov::app
