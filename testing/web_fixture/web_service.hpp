#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "testing/token/token_minter.hpp"
#include "testing/web_fixture/http_server.hpp"

namespace ov::testing {

// The signalling and relay server that the service names to its clients.
struct RelayAddress {
    QString host;
    quint16 port = 0;
    QString certSha256;
};

// The state and the routes of the local stand-in for the account and device
// web service: one-time codes, users and their bearer tokens, devices
// (anonymous ones with their secrets, remote IDs, host keys and networks),
// session grants, and the signing key of every token it issues.
class WebService {
public:
    // Seconds since 1970.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t code_lifetime_seconds = 300;
    static constexpr int code_attempts = 3;
    static constexpr std::int64_t token_lifetime_seconds = 3600;
    static constexpr qint64 heartbeat_interval_seconds = 30;
    // A device counts as online this long after it was last heard from.
    static constexpr std::int64_t online_window_seconds = 90;

    WebService(std::span<const std::uint8_t, 32> signing_seed, Clock clock);

    // The route pattern a request matches ("api/v1/devices/{id}/wake"), if any.
    static std::optional<QString> routeOf(const QByteArray& method, const QByteArray& target);
    static bool isRoute(const QByteArray& method, const QString& pattern);

    HttpResponse handle(const HttpRequest& request);

    const std::array<std::uint8_t, 32>& signingPublicKey() const { return minter_.public_key(); }
    void setRelay(std::optional<RelayAddress> relay) { relay_ = std::move(relay); }
    // The code last sent to this address and still valid, if any.
    std::optional<QString> codeFor(const QString& email) const;
    // Called with every code sent, as mail would carry it.
    void onCodeSent(std::function<void(const QString& email, const QString& code)> callback) {
        onCodeSent_ = std::move(callback);
    }
    // Lets the account's sessions to this device skip the host's prompt.
    void setUnattended(const QString& remoteId, bool unattended);
    // Keeps the anonymous devices (id, secret, remote ID, name, platform) in
    // the file at `path`, so that a service started later on the same file
    // knows them again: those the file holds are taken in now, and the file is
    // written anew, readable by its owner only, after every registration.
    // False, keeping nothing, when the file exists but holds no such list.
    bool keepAnonymousDevicesIn(const QString& path);

private:
    struct User {
        QString id;
        QString name;
        QString email;
    };
    struct Code {
        QString code;
        std::int64_t expires = 0;
        int failures = 0;
    };
    struct Device {
        QString id;
        QString remoteId;
        QString name;
        QString platform;
        // Anonymous devices prove themselves with it.
        std::optional<QString> secret{};
        std::optional<QString> ownerId{};
        // The host's identity public key as base64url, from its last token request.
        std::optional<QString> hostKey{};
        bool unattended = false;
        std::optional<std::int64_t> lastSeen{};
        std::optional<QJsonObject> network{};
    };
    struct Session {
        QString id;
        QString targetRemoteId;
        // The user or anonymous device that asked for it.
        QString requester;
        bool ended = false;
    };
    struct Call;
    using RouteHandler = HttpResponse (WebService::*)(const Call&);
    struct Route {
        const char* method;
        const char* pattern;
        RouteHandler handler;
    };
    static const QList<Route>& routes();

    HttpResponse sendCode(const Call& call);
    HttpResponse signIn(const Call& call);
    HttpResponse currentSession(const Call& call);
    HttpResponse signOut(const Call& call);
    HttpResponse listDevices(const Call& call);
    HttpResponse registerDevice(const Call& call);
    HttpResponse claimDevice(const Call& call);
    HttpResponse renameDevice(const Call& call);
    HttpResponse wakeDevice(const Call& call);
    HttpResponse accountDeviceToken(const Call& call);
    HttpResponse startSession(const Call& call);
    HttpResponse sessionHeartbeat(const Call& call);
    HttpResponse endSession(const Call& call);
    HttpResponse registerAnonymous(const Call& call);
    HttpResponse anonymousDeviceToken(const Call& call);
    HttpResponse anonymousHeartbeat(const Call& call);
    HttpResponse anonymousSession(const Call& call);
    HttpResponse anonymousSessionHeartbeat(const Call& call);
    HttpResponse anonymousEndSession(const Call& call);
    HttpResponse relay(const Call& call);
    HttpResponse keySet(const Call& call);

    const User* signedInUser(const Call& call) const;
    Device* deviceById(const QString& id);
    Device* deviceByRemoteId(const QString& remoteId);
    // The anonymous device whose id and secret the call gives, if they match.
    Device* provenDevice(const QString& id, const QString& secret);
    Device& addDevice(const QString& name, const QString& platform);
    QJsonObject deviceJson(const Device& device) const;
    bool online(const Device& device) const;
    HttpResponse deviceToken(Device& device, const QString& publicKey);
    HttpResponse grantSession(const QString& requester, const QString& label, const QString& targetRemoteId,
                              const QString& viewerKey, bool allowUnattended);
    HttpResponse touchSession(const QString& sessionId, const QString& requester, bool end);
    QString freshRemoteId();
    void saveAnonymousDevices() const;

    TokenMinter minter_;
    Clock clock_;
    std::optional<RelayAddress> relay_;
    std::function<void(const QString&, const QString&)> onCodeSent_;
    QMap<QString, Code> codes_;
    QMap<QString, User> usersByEmail_;
    QMap<QString, QString> userIdsByBearer_;
    QList<Device> devices_;
    QMap<QString, Session> sessions_;
    // Where the anonymous devices are kept; none when empty.
    QString devicesFile_;
};

}  // namespace ov::testing
