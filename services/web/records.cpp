/*
 * Converts the web service's JSON into records, and the network record back into JSON. Each reader
 * wraps its value in an `ObjectFields`, reads the fields while building the record, and lets
 * `finish` choose between the record and the first fault. Nested records are read by passing one
 * reader to another, which extends the path, so a fault deep inside still names its place. The
 * hash for `Device` sits here too and must stay in step with its equality.
 */
#include "services/web/records.hpp"

#include <QHashFunctions>
#include <QJsonArray>

#include "services/web/json_fields.hpp"

namespace ov::services::api {
namespace {

// The braces evaluate the fields in written order, and all of them before `finish` looks for a
// fault. With both `id` and `name` missing, the fault therefore names `id`.
Decoded<Registration::Created> readCreated(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(Registration::Created{
        .id = in.text(QLatin1String("id")),
        .remoteId = in.text(QLatin1String("remoteId")),
        .name = in.text(QLatin1String("name")),
    });
}

Decoded<SessionGrant::Info> readSessionInfo(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(SessionGrant::Info{.id = in.text(QLatin1String("id"))});
}

// Absent hashes apart from every present value.
template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    // The leading flag keeps a present false, hashed as true then false, distinct from an absent
    // value, hashed as false alone.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

// An explicit null keeps the key in the object; an undefined value would make QJsonObject leave it
// out.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// Each step's result seeds the next, so all nine fields count and their order matters. Equal
// devices must hash alike: nothing that equality ignores may be added here.
size_t qHash(const Device& device, size_t seed) {
    seed = qHashMulti(seed, device.id, device.remoteId, device.name);
    seed = hashOptional(device.platform, seed);
    seed = hashOptional(device.unattended, seed);
    seed = hashOptional(device.online, seed);
    seed = hashOptional(device.lastSeenAt, seed);
    seed = hashOptional(device.canWake, seed);
    return hashOptional(device.wakeReady, seed);
}

Decoded<User> readUser(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(User{
        .name = in.text(QLatin1String("name")),
        .email = in.text(QLatin1String("email")),
    });
}

// Optional fields may be missing, but not of the wrong type: "online": "yes" fails the whole
// device instead of reading as absent.
Decoded<Device> readDevice(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(Device{
        .id = in.text(QLatin1String("id")),
        .remoteId = in.text(QLatin1String("remoteId")),
        .name = in.text(QLatin1String("name")),
        .platform = in.optionalText(QLatin1String("platform")),
        .unattended = in.optionalBoolean(QLatin1String("unattended")),
        .online = in.optionalBoolean(QLatin1String("online")),
        .lastSeenAt = in.optionalText(QLatin1String("lastSeenAt")),
        .canWake = in.optionalBoolean(QLatin1String("canWake")),
        .wakeReady = in.optionalBoolean(QLatin1String("wakeReady")),
    });
}

Decoded<WakeGrant> readWakeGrant(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(WakeGrant{
        .token = in.text(QLatin1String("token")),
        .helpers = in.optionalInteger(QLatin1String("helpers")),
    });
}

Decoded<Registration> readRegistration(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    // `record` gives an empty `Created` when the nested object is bad and takes over its fault,
    // for example "device.remoteId: expected a string". `finish` then discards the half-filled
    // registration.
    return in.finish(Registration{
        .device = in.record<Registration::Created>(QLatin1String("device"), readCreated),
        .secret = in.text(QLatin1String("secret")),
    });
}

Decoded<DeviceToken> readDeviceToken(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(DeviceToken{
        .token = in.text(QLatin1String("token")),
        .remoteId = in.text(QLatin1String("remoteId")),
        .organizationId = in.optionalText(QLatin1String("organizationId")),
    });
}

Decoded<Relay> readRelay(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    // A port of 70000 does not wrap round to 4464: `unsigned16` records a fault and the address is
    // refused.
    return in.finish(Relay{
        .host = in.text(QLatin1String("host")),
        .port = in.unsigned16(QLatin1String("port")),
        .certSha256 = in.text(QLatin1String("certSha256")),
    });
}

// A missing or null `session` is accepted, but one that is present without its `id` fails the
// whole grant. `mode` may be any text; `unattended()` compares it later, so an unknown mode counts
// as attended.
Decoded<SessionGrant> readSessionGrant(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(SessionGrant{
        .session = in.optionalRecord<SessionGrant::Info>(QLatin1String("session"), readSessionInfo),
        .token = in.text(QLatin1String("token")),
        .hostKey = in.optionalText(QLatin1String("hostKey")),
        .heartbeatInterval = in.optionalInteger(QLatin1String("heartbeatInterval")),
        .mode = in.text(QLatin1String("mode")),
    });
}

// Cards keep their list order. `prefix` is written as a JSON number and `wired` as a boolean, not
// as text.
QJsonObject toJson(const Network& network) {
    QJsonArray cards;
    for (const Network::Card& card : network.cards) {
        cards.append(QJsonObject{
            {QLatin1String("mac"), card.mac},
            {QLatin1String("ipv4"), card.ipv4},
            {QLatin1String("prefix"), card.prefix},
            {QLatin1String("wired"), card.wired},
        });
    }
    return QJsonObject{
        {QLatin1String("cards"), cards},
        {QLatin1String("gatewayMac"), orNull(network.gatewayMac)},
    };
}

}  // namespace ov::services::api
