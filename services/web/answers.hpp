#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

#include "services/web/api_error.hpp"
#include "services/web/records.hpp"

// How each operation of the web client reads a whole answer body: the record
// itself, or the record inside the small envelope that the route wraps it in.
namespace ov::services::api {

// {"user": User}
Decoded<User> readSignedInUser(const QByteArray& body);
// The current session: {"user": User}, or no user for null and for any body
// that does not read that way.
std::optional<User> readCurrentUser(const QByteArray& body);
// {"devices": [Device...]}: every element must read.
Decoded<QList<Device>> readDeviceList(const QByteArray& body);
// {"device": Device}
Decoded<Device> readWrappedDevice(const QByteArray& body);

Decoded<WakeGrant> readWakeGrantAnswer(const QByteArray& body);
Decoded<Registration> readRegistrationAnswer(const QByteArray& body);
Decoded<DeviceToken> readDeviceTokenAnswer(const QByteArray& body);
Decoded<Relay> readRelayAnswer(const QByteArray& body);
Decoded<SessionGrant> readSessionGrantAnswer(const QByteArray& body);

// One key of the key-set document; only "kty" is required.
struct KeySetEntry {
    QString kty;
    std::optional<QString> crv;
    std::optional<QString> x;
};

// {"keys": [KeySetEntry...]}
Decoded<QList<KeySetEntry>> readKeySet(const QByteArray& body);

// The Ed25519 token-signing keys of a key-set document, in document order:
// keys of type "OKP" on curve "Ed25519" whose "x" decodes as base64url to
// exactly 32 bytes; any other key is passed over. The failure "NO_KEYS" when
// none is left.
ApiResult<QList<QByteArray>> readSigningKeys(const QByteArray& body);

}  // namespace ov::services::api
