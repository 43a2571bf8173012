#pragma once

#include <QString>

namespace ov::services {

// This computer's anonymous registration with the web service: the device
// identifier and secret with which the anonymous requests prove it, and the
// remote ID the registration gave. Kept in the keychain.
struct DeviceIdentity {
    QString deviceID;
    QString secret;
    QString remoteID;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

}  // namespace ov::services
