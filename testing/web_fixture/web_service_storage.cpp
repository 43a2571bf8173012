// The anonymous devices kept in a file from one start of the service to the next.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtDebug>

#include "testing/web_fixture/web_service.hpp"

namespace ov::testing {
namespace {

// Carries the anonymous devices over a restart as a JSON array in one file. keepAnonymousDevicesIn
// takes in what the file holds and remembers the path; until then saveAnonymousDevices does
// nothing, and afterwards it rewrites the whole list. Owner, host key, network and last contact
// are not stored, so a restored device starts without them. A member that is missing or not text
// reads as empty.
QString textOf(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

}  // namespace

bool WebService::keepAnonymousDevicesIn(const QString& path) {
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isArray()) return false;
        QList<Device> stored;
        for (const QJsonValue& entry : document.array()) {
            const QJsonObject object = entry.toObject();
            Device device{.id = textOf(object, "id"),
                          .remoteId = textOf(object, "remoteId"),
                          .name = textOf(object, "name"),
                          .platform = textOf(object, "platform"),
                          .secret = textOf(object, "secret")};
            // One unusable entry rejects the whole file. Entries wait in a separate list until all
            // have passed, so a refusal leaves devices_ and the path untouched.
            if (device.id.isEmpty() || device.remoteId.isEmpty() || device.secret->isEmpty()) return false;
            stored.append(std::move(device));
        }
        for (Device& device : stored) {
            // A device already known by either id wins over the stored one.
            if (!deviceById(device.id) && !deviceByRemoteId(device.remoteId))
                devices_.append(std::move(device));
        }
    }
    devicesFile_ = path;
    return true;
}

void WebService::saveAnonymousDevices() const {
    if (devicesFile_.isEmpty()) return;
    QJsonArray list;
    for (const Device& device : devices_) {
        if (!device.secret) continue;
        list.append(QJsonObject{{QLatin1String("id"), device.id},
                                {QLatin1String("remoteId"), device.remoteId},
                                {QLatin1String("name"), device.name},
                                {QLatin1String("platform"), device.platform},
                                {QLatin1String("secret"), *device.secret}});
    }
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier list
    // intact. Permissions are narrowed before the secrets are written.
    QSaveFile file(devicesFile_);
    // The secrets let anyone act as these devices.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(QJsonDocument(list).toJson()) >= 0 && file.commit();
    if (!written)
        qWarning() << "the anonymous devices could not be kept in" << devicesFile_ << file.errorString();
}

}  // namespace ov::testing
