#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "services/web/api_error.hpp"

// The records that carry the web service's answers into the program, and the
// network record written into the anonymous heartbeat. `RemoteAPI` names
// each of them in its own scope (RemoteAPI::Device...).
namespace ov::services::api {

// The signed-in user.
struct User {
    QString name;
    QString email;

    friend bool operator==(const User&, const User&) = default;
};

// One device of the signed-in account. An absent optional field means the
// service did not say: absent and false are kept apart. `id` is its identity
// in lists; equality and hashing cover all nine fields.
struct Device {
    QString id;
    QString remoteId;
    QString name;
    std::optional<QString> platform{};
    std::optional<bool> unattended{};
    std::optional<bool> online{};
    // ISO 8601 date and time text.
    std::optional<QString> lastSeenAt{};
    std::optional<bool> canWake{};
    std::optional<bool> wakeReady{};

    friend bool operator==(const Device&, const Device&) = default;
};

size_t qHash(const Device& device, size_t seed = 0);

// The answer to a wake request: the wake token for the engine's wake.
struct WakeGrant {
    QString token;
    std::optional<qint64> helpers{};

    friend bool operator==(const WakeGrant&, const WakeGrant&) = default;
};

// The answer to an anonymous registration of this computer.
struct Registration {
    struct Created {
        QString id;
        QString remoteId;
        QString name;

        friend bool operator==(const Created&, const Created&) = default;
    };

    Created device;
    QString secret;

    friend bool operator==(const Registration&, const Registration&) = default;
};

// The answer to a device-token request: what the host presents to the
// signalling server, and the remote ID it is reachable under from then on.
struct DeviceToken {
    QString token;
    QString remoteId;
    std::optional<QString> organizationId{};

    friend bool operator==(const DeviceToken&, const DeviceToken&) = default;
};

// The signalling and relay server's address; the fingerprint is hex text.
struct Relay {
    QString host;
    quint16 port = 0;
    QString certSha256;

    friend bool operator==(const Relay&, const Relay&) = default;
};

// The answer to a session request.
struct SessionGrant {
    struct Info {
        QString id;

        friend bool operator==(const Info&, const Info&) = default;
    };

    std::optional<Info> session{};
    QString token;
    // The host's public key as base64url text.
    std::optional<QString> hostKey{};
    // Seconds between the grant's heartbeats.
    std::optional<qint64> heartbeatInterval{};
    QString mode;

    // Only the mode "unattended" skips the host user's prompt.
    bool unattended() const { return mode == QLatin1String("unattended"); }

    friend bool operator==(const SessionGrant&, const SessionGrant&) = default;
};

// This computer's network interfaces and default gateway, as the anonymous
// heartbeat reports them.
struct Network {
    struct Card {
        QString mac;
        QString ipv4;
        qint64 prefix = 0;
        bool wired = false;

        friend bool operator==(const Card&, const Card&) = default;
    };

    QList<Card> cards{};
    std::optional<QString> gatewayMac{};

    friend bool operator==(const Network&, const Network&) = default;
};

// The readers of each record from one JSON value; `path` names the value in
// fault texts.
Decoded<User> readUser(const QJsonValue& value, const QString& path);
Decoded<Device> readDevice(const QJsonValue& value, const QString& path);
Decoded<WakeGrant> readWakeGrant(const QJsonValue& value, const QString& path);
Decoded<Registration> readRegistration(const QJsonValue& value, const QString& path);
Decoded<DeviceToken> readDeviceToken(const QJsonValue& value, const QString& path);
Decoded<Relay> readRelay(const QJsonValue& value, const QString& path);
Decoded<SessionGrant> readSessionGrant(const QJsonValue& value, const QString& path);

// Every key is written: an empty card list as [], an unknown gateway as null.
QJsonObject toJson(const Network& network);

}  // namespace ov::services::api
