#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ov::services {

// This computer's anonymous registration with the web service, kept in the
// keychain as one JSON object {"deviceID", "secret", "remoteID"}. The keys
// end in a capital "ID", unlike the web service's "remoteId".
struct DeviceIdentity {
    QString deviceID;
    QString secret;
    QString remoteID;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;

    // All three keys must hold text; other keys are ignored.
    static std::optional<DeviceIdentity> fromJson(const QByteArray& json);
    // Compact JSON; the order of the keys carries no meaning.
    std::optional<QByteArray> toJson() const;
};

}  // namespace ov::services
