// The device and session routes of the web fixture, for accounts and for
// anonymous devices.
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>

#include "testing/web_fixture/web_service_call.hpp"

namespace ov::testing {

// Answers device and session requests, both from signed-in accounts and from devices that prove
// themselves with a secret. Apart from anonymous registration, a handler first settles who is
// calling, through signedInUser or provenDevice, and then passes the common work to deviceToken,
// grantSession or touchSession where one fits. A session remembers the user or device that asked
// for it, and only that requester can keep it alive or end it. The lookups return pointers into
// devices_, so they must not be held across adding a device.
WebService::Device* WebService::deviceById(const QString& id) {
    for (Device& device : devices_) {
        if (device.id == id) return &device;
    }
    return nullptr;
}

WebService::Device* WebService::deviceByRemoteId(const QString& remoteId) {
    for (Device& device : devices_) {
        if (device.remoteId == remoteId) return &device;
    }
    return nullptr;
}

// A device without a secret matches nothing, not even an empty one, so handlers may pass an empty
// string for a missing member.
WebService::Device* WebService::provenDevice(const QString& id, const QString& secret) {
    Device* device = deviceById(id);
    if (!device || !device->secret || *device->secret != secret) return nullptr;
    return device;
}

QString WebService::freshRemoteId() {
    for (;;) {
        // The upper bound is exclusive, so the number runs from 100000000 to 999999999: nine
        // digits with no leading zero. A number already in use is drawn again.
        const QString remoteId =
            QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100'000'000, 1'000'000'000));
        if (!deviceByRemoteId(remoteId)) return remoteId;
    }
}

WebService::Device& WebService::addDevice(const QString& name, const QString& platform) {
    // The reference handed back points into devices_ and holds only until the list next changes;
    // callers finish filling in the device before anything else is added.
    devices_.append(Device{.id = QStringLiteral("dev-") + randomHex(8),
                           .remoteId = freshRemoteId(),
                           .name = name,
                           .platform = platform});
    return devices_.last();
}

// An unknown remote ID is ignored. The flag is read when a session is granted, so tokens already
// issued keep their mode.
void WebService::setUnattended(const QString& remoteId, bool unattended) {
    if (Device* device = deviceByRemoteId(remoteId)) device->unattended = unattended;
}

bool WebService::online(const Device& device) const {
    // The window includes its last second: a device last heard from at 1000 is online at 1090 and
    // offline at 1091. One never heard from is offline.
    return device.lastSeen && clock_() - *device.lastSeen <= online_window_seconds;
}

QJsonObject WebService::deviceJson(const Device& device) const {
    // Missing cards, or cards that are no array, read as an empty array, so waking needs at least
    // one reported card. wakeReady further requires that the device is offline.
    const bool canWake = device.network && !device.network->value(QLatin1String("cards")).toArray().isEmpty();
    QJsonObject json{
        {QLatin1String("id"), device.id},
        {QLatin1String("remoteId"), device.remoteId},
        {QLatin1String("name"), device.name},
        {QLatin1String("platform"), device.platform},
        {QLatin1String("unattended"), device.unattended},
        {QLatin1String("online"), online(device)},
        {QLatin1String("canWake"), canWake},
        {QLatin1String("wakeReady"), canWake && !online(device)},
    };
    if (device.lastSeen) {
        json.insert(QLatin1String("lastSeenAt"),
                    QDateTime::fromSecsSinceEpoch(*device.lastSeen, Qt::UTC).toString(Qt::ISODate));
    }
    return json;
}

HttpResponse WebService::deviceToken(Device& device, const QString& publicKey) {
    // The key is checked before anything is written, so a refused request changes neither the host
    // key nor the time of last contact.
    if (!key32(publicKey)) return badRequest(QStringLiteral("publicKey must be 32 bytes in base64url"));
    // The newest key replaces the earlier one and goes into the sessions granted from now on.
    // Asking for a token also counts as a sign of life.
    device.hostKey = publicKey;
    device.lastSeen = clock_();
    const nlohmann::json claims = {
        {"typ", "device"},
        {"sub", device.id.toStdString()},
        {"rid", device.remoteId.toStdString()},
        {"exp", clock_() + token_lifetime_seconds},
    };
    return jsonAnswer(200, {{QLatin1String("token"), QString::fromStdString(minter_.mint(claims))},
                            {QLatin1String("remoteId"), device.remoteId}});
}

HttpResponse WebService::grantSession(const QString& requester, const QString& label,
                                      const QString& targetRemoteId, const QString& viewerKey,
                                      bool allowUnattended) {
    const auto viewer = key32(viewerKey);
    // Both refusals come before the session is stored, so a failed request leaves nothing in
    // sessions_.
    if (!viewer) return badRequest(QStringLiteral("viewerKey must be 32 bytes in base64url"));
    const Device* target = deviceByRemoteId(targetRemoteId);
    if (!target) return notFound(QStringLiteral("device"));
    const Session session{QStringLiteral("ses-") + randomHex(8), targetRemoteId, requester};
    sessions_.insert(session.id, session);

    SessionClaims claims;
    claims.sub = requester.toStdString();
    claims.sid = session.id.toStdString();
    claims.tgt = targetRemoteId.toStdString();
    // Two consents are needed: the caller's allowUnattended and the device's own flag. If either
    // is false, the mode is "attended" and the host's prompt stays.
    claims.mode = allowUnattended && target->unattended ? "unattended" : "attended";
    claims.exp = static_cast<std::uint64_t>(clock_() + token_lifetime_seconds);
    claims.lbl = label.toStdString();
    claims.vk = *viewer;
    // deviceToken stores only text that key32 accepts, so it decodes again here. A target that has
    // never asked for a token has no key, and both the claim and the answer's hostKey are left
    // out.
    if (target->hostKey) claims.hk = key32(*target->hostKey);

    QJsonObject grant{
        {QLatin1String("session"), QJsonObject{{QLatin1String("id"), session.id}}},
        {QLatin1String("token"), QString::fromStdString(minter_.mint(claims.to_json()))},
        {QLatin1String("heartbeatInterval"), heartbeat_interval_seconds},
        {QLatin1String("mode"), QString::fromStdString(claims.mode)},
    };
    if (target->hostKey) grant.insert(QLatin1String("hostKey"), *target->hostKey);
    return jsonAnswer(200, grant);
}

HttpResponse WebService::touchSession(const QString& sessionId, const QString& requester, bool end) {
    const auto session = sessions_.find(sessionId);
    // Unknown, foreign and ended sessions get the same answer, so a caller can't tell them apart.
    // Ending a session twice therefore gives "not found" the second time.
    if (session == sessions_.end() || session->requester != requester || session->ended) {
        return notFound(QStringLiteral("session"));
    }
    if (end) session->ended = true;
    return jsonAnswer(200, {{QLatin1String("success"), true}});
}

// Account routes.

HttpResponse WebService::listDevices(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    QJsonArray list;
    for (const Device& device : devices_) {
        // An empty ownerId equals no string, so unclaimed devices are left out.
        if (device.ownerId == user->id) list.append(deviceJson(device));
    }
    return jsonAnswer(200, {{QLatin1String("devices"), list}});
}

HttpResponse WebService::registerDevice(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    const auto name = call.text("name");
    if (!name) return badRequest(QStringLiteral("name"));
    // This device gets no secret: it fetches its tokens through accountDeviceToken, and
    // saveAnonymousDevices passes over it.
    Device& device = addDevice(*name, call.text("platform").value_or(QString()));
    device.ownerId = user->id;
    return jsonAnswer(200, {{QLatin1String("device"), deviceJson(device)}});
}

HttpResponse WebService::claimDevice(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    Device* device =
        provenDevice(call.text("deviceId").value_or(QString()), call.text("secret").value_or(QString()));
    if (!device) return errorAnswer(403, "FORBIDDEN", QStringLiteral("unknown device or wrong secret"));
    // Only another account's claim is refused; the owner may claim again, for instance with a new
    // name. The secret survives the claim, so the anonymous routes go on working for the device.
    if (device->ownerId && *device->ownerId != user->id) {
        return errorAnswer(409, "ALREADY_CLAIMED", QStringLiteral("device belongs to another account"));
    }
    device->ownerId = user->id;
    if (const auto name = call.text("name")) device->name = *name;
    return jsonAnswer(200, {{QLatin1String("device"), deviceJson(*device)}});
}

HttpResponse WebService::renameDevice(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    Device* device = deviceById(call.id);
    if (!device || device->ownerId != user->id) return notFound(QStringLiteral("device"));
    const auto name = call.text("name");
    // Trimming serves only this check; the name is stored as sent, outer spaces included.
    if (!name || name->trimmed().isEmpty()) return badRequest(QStringLiteral("name"));
    device->name = *name;
    return jsonAnswer(200, {{QLatin1String("device"), deviceJson(*device)}});
}

HttpResponse WebService::wakeDevice(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    Device* target = deviceById(call.id);
    if (!target || target->ownerId != user->id) return notFound(QStringLiteral("device"));
    // anonymousHeartbeat fills in the network, so a device that has not yet reported one cannot be
    // woken.
    if (!target->network) return errorAnswer(409, "CANNOT_WAKE", QStringLiteral("no network known"));
    QJsonArray macs;
    for (const QJsonValue card : target->network->value(QLatin1String("cards")).toArray()) {
        macs.append(card.toObject().value(QLatin1String("mac")));
    }
    // The online devices behind the same gateway can send the packets.
    const QJsonValue gateway = target->network->value(QLatin1String("gatewayMac"));
    nlohmann::json helpers = nlohmann::json::array();
    for (const Device& device : devices_) {
        // Without a gateway address in text form nothing can be matched, and the list stays empty.
        // Otherwise, of three devices behind one gateway, target included, with one of the others
        // offline, a single helper remains.
        if (&device == target || !online(device) || !device.network || !gateway.isString()) continue;
        if (device.network->value(QLatin1String("gatewayMac")) == gateway) {
            helpers.push_back(device.remoteId.toStdString());
        }
    }
    // The addresses pass through compact JSON text because the Qt array and the token's claims
    // belong to different JSON libraries.
    const nlohmann::json claims = {
        {"typ", "wake"},
        {"tgt", target->remoteId.toStdString()},
        {"macs", nlohmann::json::parse(QJsonDocument(macs).toJson(QJsonDocument::Compact).toStdString())},
        {"helpers", helpers},
        {"exp", clock_() + token_lifetime_seconds},
    };
    // The token lists the helpers' remote IDs, while the answer gives only their number.
    return jsonAnswer(200, {{QLatin1String("token"), QString::fromStdString(minter_.mint(claims))},
                            {QLatin1String("helpers"), static_cast<qint64>(helpers.size())}});
}

HttpResponse WebService::accountDeviceToken(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    Device* device = deviceById(call.id);
    if (!device || device->ownerId != user->id) return notFound(QStringLiteral("device"));
    return deviceToken(*device, call.text("publicKey").value_or(QString()));
}

HttpResponse WebService::startSession(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    const Device* target = deviceByRemoteId(call.text("targetRemoteId").value_or(QString()));
    // The target may be null here; grantSession looks it up again and gives the refusal. Being the
    // owner only opens the way to unattended mode, which the device's flag must also allow.
    const bool ownDevice = target && target->ownerId == user->id;
    return grantSession(user->id, user->name, call.text("targetRemoteId").value_or(QString()),
                        call.text("viewerKey").value_or(QString()), ownDevice);
}

HttpResponse WebService::sessionHeartbeat(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    // With false nothing is changed: the answer only tells whether the session is still open.
    return touchSession(call.id, user->id, false);
}

HttpResponse WebService::endSession(const Call& call) {
    const User* user = signedInUser(call);
    if (!user) return unauthorized();
    return touchSession(call.id, user->id, true);
}

// Anonymous routes.

HttpResponse WebService::registerAnonymous(const Call& call) {
    const auto name = call.text("name");
    if (!name) return badRequest(QStringLiteral("name"));
    Device& device = addDevice(*name, call.text("platform").value_or(QString()));
    device.secret = randomHex(32);
    // Saving has to follow the secret, since devices without one are skipped. A failed write is
    // only logged, and the registration still succeeds.
    saveAnonymousDevices();
    return jsonAnswer(200,
                      {{QLatin1String("device"), QJsonObject{{QLatin1String("id"), device.id},
                                                             {QLatin1String("remoteId"), device.remoteId},
                                                             {QLatin1String("name"), device.name}}},
                       {QLatin1String("secret"), *device.secret}});
}

HttpResponse WebService::anonymousDeviceToken(const Call& call) {
    Device* device = provenDevice(call.id, call.text("secret").value_or(QString()));
    if (!device) return unauthorized();
    return deviceToken(*device, call.text("publicKey").value_or(QString()));
}

HttpResponse WebService::anonymousHeartbeat(const Call& call) {
    Device* device = provenDevice(call.id, call.text("secret").value_or(QString()));
    if (!device) return unauthorized();
    const QJsonValue network = call.body.value(QLatin1String("network"));
    // A reported network replaces the earlier one whole. A heartbeat without one keeps what is
    // known and still renews the last contact.
    if (network.isObject()) device->network = network.toObject();
    device->lastSeen = clock_();
    return jsonAnswer(200, {{QLatin1String("success"), true}});
}

HttpResponse WebService::anonymousSession(const Call& call) {
    const Device* device =
        provenDevice(call.text("deviceId").value_or(QString()), call.text("secret").value_or(QString()));
    if (!device) return unauthorized();
    // The device's id becomes the requester and its name the label. The final false keeps the mode
    // "attended" even when the target allows unattended sessions.
    return grantSession(device->id, device->name, call.text("targetRemoteId").value_or(QString()),
                        call.text("viewerKey").value_or(QString()), false);
}

HttpResponse WebService::anonymousSessionHeartbeat(const Call& call) {
    const Device* device =
        provenDevice(call.text("deviceId").value_or(QString()), call.text("secret").value_or(QString()));
    if (!device) return unauthorized();
    return touchSession(call.id, device->id, false);
}

HttpResponse WebService::anonymousEndSession(const Call& call) {
    const Device* device =
        provenDevice(call.text("deviceId").value_or(QString()), call.text("secret").value_or(QString()));
    if (!device) return unauthorized();
    // The device must be the one that started the session; later heartbeats for it get "not
    // found".
    return touchSession(call.id, device->id, true);
}

}  // namespace ov::testing
