/*
 * Turns the body of a web answer into typed records. Each function hands the body to readBody with
 * a reader for the expected shape; where the record sits inside an envelope, that reader first
 * goes through the named member. Signing keys take a second step, in which the decoded key set is
 * filtered down to raw Ed25519 key bytes.
 */
#include "services/web/answers.hpp"

#include "services/web/base64url.hpp"
#include "services/web/failure.hpp"
#include "services/web/json_fields.hpp"

namespace ov::services::api {
namespace {

constexpr qsizetype ed25519_key_bytes = 32;

// Builds a reader for an object that holds one record under `key`. The returned lambda copies the
// view but not its characters, so `key` must refer to text that outlives it, as the literals
// passed here do.
template <class T, class Read>
auto fieldReader(QLatin1StringView key, Read read) {
    return [key, read](const QJsonValue& value, const QString& path) {
        ObjectFields in(value, path);
        return in.finish(in.record<T>(key, read));
    };
}

Decoded<KeySetEntry> readKeySetEntry(const QJsonValue& value, const QString& path) {
    ObjectFields in(value, path);
    return in.finish(KeySetEntry{
        .kty = in.text(QLatin1String("kty")),
        .crv = in.optionalText(QLatin1String("crv")),
        .x = in.optionalText(QLatin1String("x")),
    });
}

// The test for "x" belongs here because readSigningKeys() dereferences it right after this check.
bool isEd25519(const KeySetEntry& key) {
    return key.kty == QLatin1String("OKP") && key.crv == QLatin1String("Ed25519") && key.x.has_value();
}

}  // namespace

Decoded<User> readSignedInUser(const QByteArray& body) {
    return readBody<User>(body, fieldReader<User>(QLatin1String("user"), readUser));
}

// Every decoding error becomes "no user", so a caller cannot tell a signed-out session from a
// malformed answer.
std::optional<User> readCurrentUser(const QByteArray& body) {
    auto user = readSignedInUser(body);
    if (!user.ok()) return std::nullopt;
    return std::move(user).value();
}

Decoded<QList<Device>> readDeviceList(const QByteArray& body) {
    return readBody<QList<Device>>(body, [](const QJsonValue& value, const QString& path) {
        ObjectFields in(value, path);
        return in.finish(in.list<Device>(QLatin1String("devices"), readDevice));
    });
}

Decoded<Device> readWrappedDevice(const QByteArray& body) {
    return readBody<Device>(body, fieldReader<Device>(QLatin1String("device"), readDevice));
}

Decoded<WakeGrant> readWakeGrantAnswer(const QByteArray& body) {
    return readBody<WakeGrant>(body, readWakeGrant);
}

Decoded<Registration> readRegistrationAnswer(const QByteArray& body) {
    return readBody<Registration>(body, readRegistration);
}

Decoded<DeviceToken> readDeviceTokenAnswer(const QByteArray& body) {
    return readBody<DeviceToken>(body, readDeviceToken);
}

Decoded<Relay> readRelayAnswer(const QByteArray& body) {
    return readBody<Relay>(body, readRelay);
}

Decoded<SessionGrant> readSessionGrantAnswer(const QByteArray& body) {
    return readBody<SessionGrant>(body, readSessionGrant);
}

Decoded<QList<KeySetEntry>> readKeySet(const QByteArray& body) {
    return readBody<QList<KeySetEntry>>(body, [](const QJsonValue& value, const QString& path) {
        ObjectFields in(value, path);
        return in.finish(in.list<KeySetEntry>(QLatin1String("keys"), readKeySetEntry));
    });
}

// An unreadable document gives the decoding error, while a readable one without a usable key gives
// NO_KEYS. For example, an "x" of 43 symbols gains one "=" and decodes to 32 bytes, so it is kept;
// one that decodes to 31 is skipped.
ApiResult<QList<QByteArray>> readSigningKeys(const QByteArray& body) {
    auto keySet = readKeySet(body);
    if (!keySet.ok()) return ApiError(std::move(keySet).error());
    QList<QByteArray> keys;
    for (const KeySetEntry& key : *keySet) {
        if (!isEd25519(key)) continue;
        auto bytes = fromBase64URL(*key.x);
        // The engine takes Ed25519 public keys of exactly 32 bytes.
        if (bytes && bytes->size() == ed25519_key_bytes) keys.append(*std::move(bytes));
    }
    if (keys.isEmpty()) return ApiError(noKeysFailure());
    return keys;
}

}  // namespace ov::services::api
