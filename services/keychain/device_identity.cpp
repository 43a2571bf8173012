/*
 * Converts a device identity to and from JSON, with one set of key names for both directions, so
 * that fromJson can read back what toJson writes.
 */
#include "services/keychain/device_identity.hpp"

#include <QJsonDocument>
#include <QJsonObject>

namespace ov::services {
namespace {

const QString kDeviceID = QStringLiteral("deviceID");
const QString kSecret = QStringLiteral("secret");
const QString kRemoteID = QStringLiteral("remoteID");

}  // namespace

std::optional<DeviceIdentity> DeviceIdentity::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue deviceID = object.value(kDeviceID);
    const QJsonValue secret = object.value(kSecret);
    const QJsonValue remoteID = object.value(kRemoteID);
    // A missing key yields an undefined value, which is not a string, so
    // {"deviceID":"a","secret":"b"} gives nullopt, as does a null or a number. Empty strings pass.
    if (!deviceID.isString() || !secret.isString() || !remoteID.isString()) return std::nullopt;
    return DeviceIdentity{deviceID.toString(), secret.toString(), remoteID.toString()};
}

std::optional<QByteArray> DeviceIdentity::toJson() const {
    const QJsonObject object{{kDeviceID, deviceID}, {kSecret, secret}, {kRemoteID, remoteID}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace ov::services
