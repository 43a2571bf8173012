/*
 * Builds fixed records in memory, with no network, keychain or clock: the caller passes `now`, so
 * equal arguments give equal lists. Shared remote IDs tie the functions together: each recent
 * connection repeats the ID and name of one of the devices, and `remoteID` serves both the
 * identity and one device.
 */
#include "app/model/demo_account.hpp"

namespace ov::app::DemoAccount {
namespace {

using services::api::Device;

QString isoText(const QDateTime& date) {
    // Converted to UTC first, so the text ends in "Z" whatever zone `date` has; Qt::ISODate leaves
    // out the milliseconds.
    return date.toUTC().toString(Qt::ISODate);
}

Device device(const char* id, const char* remote, QString name, const char* platform, bool online,
              std::optional<bool> canWake, const QDateTime& lastSeen) {
    return Device{.id = QString::fromLatin1(id),
                  .remoteId = QString::fromLatin1(remote),
                  .name = std::move(name),
                  .platform = QString::fromLatin1(platform),
                  .unattended = true,
                  .online = online,
                  .lastSeenAt = isoText(lastSeen),
                  .canWake = canWake};
}

}  // namespace

services::DeviceIdentity identity() {
    return {.deviceID = QStringLiteral("demo"),
            .secret = QStringLiteral("demo-secret"),
            .remoteID = QString::fromLatin1(remoteID)};
}

services::api::User user() {
    return {.name = QStringLiteral("Lucía Ferrer"), .email = QStringLiteral("lucia@talleresferrer.es")};
}

// The offline device was last seen 10800 s, three hours, before `now`.
QList<Device> devices(const QDateTime& now) {
    return {
        device("d1", "482913076", QStringLiteral("RECEPCION-01"), "windows", true, std::nullopt, now),
        device("d2", "615204388", QStringLiteral("Contabilidad"), "windows", true, std::nullopt, now),
        device("d3", "908341527", QStringLiteral("iMac de Diseño"), "macos", true, std::nullopt, now),
        device("d4", remoteID, QStringLiteral("MacBook de Lucía"), "macos", true, std::nullopt, now),
        device("d5", "350776219", QStringLiteral("SERVIDOR-ALMACEN"), "windows", false, true,
               now.addSecs(-10800)),
    };
}

// The offsets are 4 minutes, 2 hours and 26 hours, which keeps the newest first. A device renamed
// in devices() needs the same name here.
QList<Recent> recents(const QDateTime& now) {
    return {
        {QStringLiteral("482913076"), QStringLiteral("RECEPCION-01"), now.addSecs(-240)},
        {QStringLiteral("908341527"), QStringLiteral("iMac de Diseño"), now.addSecs(-7200)},
        {QStringLiteral("615204388"), QStringLiteral("Contabilidad"), now.addSecs(-93600)},
    };
}

}  // namespace ov::app::DemoAccount
