#pragma once

#include <QDateTime>
#include <QList>

#include "app/model/recent.hpp"
#include "services/keychain/device_identity.hpp"
#include "services/web/records.hpp"

// The canned account that demo mode shows instead of the web service's:
// this computer's identity, the signed-in user, the account's devices and
// the recent connections. Times are relative to `now`.
namespace ov::app::DemoAccount {

// Remote ID of this computer in demo mode; also the account device "d4".
inline constexpr const char* remoteID = "205718643";

services::DeviceIdentity identity();
services::api::User user();
// Five devices, unsorted; only "SERVIDOR-ALMACEN" is offline (and wakeable).
QList<services::api::Device> devices(const QDateTime& now);
// Three connections, newest first.
QList<Recent> recents(const QDateTime& now);

}  // namespace ov::app::DemoAccount
