#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/cancel_token.hpp"
#include "app/core/clock.hpp"
#include "app/core/task_slot.hpp"
#include "app/model/host_service_interface.hpp"
#include "app/model/recent.hpp"
#include "app/model/server_identities.hpp"
#include "app/model/viewer_session_interface.hpp"
#include "app/model/wake_sender.hpp"
#include "services/keychain/device_identity.hpp"
#include "services/keychain/keychain.hpp"
#include "services/keychain/keychain_store.hpp"
#include "services/web/remote_api.hpp"

namespace ov::app {

// The web service this program uses when its settings name none.
extern const QString builtInServer;

// Makes the web client for a base address and an optional bearer token.
using WebClientFactory =
    std::function<std::shared_ptr<services::RemoteAPI>(QUrl baseURL, std::optional<QString> token)>;

// Everything the model works with, wired once by the application.
struct AppModelDependencies {
    // The user's settings: "server" and "recents".
    QSettings& settings;
    // The address committed while the settings name none.
    QString defaultServer = builtInServer;
    // Counts through system sleep: the start-up retry and the device-list refresh.
    Clock& clock;
    std::shared_ptr<services::Keychain> keychain;
    WebClientFactory makeWebClient;
    std::unique_ptr<HostServiceInterface> host;
    ViewerSessionFactory makeSession;
    // Delivers a device's wake through the signalling server.
    WakeSender sendWake = sendEngineWake;
    // This computer's name as the user knows it; empty when it has none.
    QString computerName;
    // The version this build registers this computer with.
    QString appVersion = QStringLiteral("dev");
    // Demo mode: canned account and sessions, no network, no keychain.
    bool demo = false;
};

// The application's one model, which every window observes: this
// computer's identity with the web service, the signed-in account and its
// devices, the recent connections, the devices being woken and the open
// viewer sessions. It owns the host service and the web client, and runs
// the start-up: restore the account, make sure this computer has a device
// identity, start the host service, refresh the devices every 30 s; a
// failed start-up is retried 15 s later, as often as it takes. A committed
// text that names no address requests may go to (see
// services::serviceAddressFrom) contacts no server: the start-up says so
// and waits for another address.
//
// Keychain items of the model belong to the committed server address: the
// account token under "com.orvane.account", filed under the text as it is
// written, and the identity's JSON under "com.orvane.identity", filed under
// the address however it is spelt (see ServerIdentities). Main thread only.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    using User = services::api::User;
    using Device = services::api::Device;
    using ApiError = services::ApiError;
    template <class T>
    using ApiResult = services::ApiResult<T>;

    enum class WakeState { sending, sent };

    static const QString identityService;
    static const QString accountService;
    static constexpr qsizetype maxRecents = 8;
    static constexpr qsizetype maxDeviceNameLength = 80;
    // After a wake is sent, the device list is checked this often, this many
    // times, for the device to come online.
    static constexpr std::chrono::milliseconds wakeWatchInterval{10000};
    static constexpr int wakeWatchPasses = 12;
    // What a wake takes in demo mode, where nothing is sent.
    static constexpr std::chrono::milliseconds demoWakeDelay{2000};

    explicit AppModel(AppModelDependencies dependencies, QObject* parent = nullptr);
    ~AppModel() override;

    // The committed web service address, as written. Every assignment is
    // written to the setting "server". A new address brings its own web
    // client, account and identity (as stored under it): the account signed
    // in with the address before is no longer shown, and nothing of it is
    // sent to the new one. A start-up that waits for an address runs again.
    const QString& server() const { return server_; }
    void setServer(const QString& server);

    const std::optional<services::DeviceIdentity>& identity() const { return identity_; }
    const std::optional<User>& user() const { return user_; }
    // The account's devices, online ones first, then by name.
    const QList<Device>& myDevices() const { return myDevices_; }
    // Newest first, at most eight.
    const QList<Recent>& recents() const { return recents_; }
    // The failure of the last start-up until a later one succeeds.
    const std::optional<QString>& startupError() const { return startupError_; }
    const QHash<QString, WakeState>& waking() const { return waking_; }
    // Why this computer could not be added to the account, until it is.
    const std::optional<QString>& claimProblem() const { return claimProblem_; }
    // A sign-out's request is still running: the control stays disabled.
    bool signingOut() const { return signingOut_; }
    // The web client every operation uses; replaced by each start-up run.
    const std::shared_ptr<services::RemoteAPI>& api() const { return api_; }
    HostServiceInterface& host() const { return *host_; }

    QList<QUuid> sessionIDs() const;
    ViewerSessionInterface* session(const QUuid& id) const;

    // Runs the start-up once; later calls return at once. Never fails.
    QCoro::Task<> start();

    // Opens a session to a remote ID of exactly nine ASCII digits and returns
    // its window's identifier; anything else is refused, with no session and
    // no recent entry. Returns before any network activity.
    std::optional<QUuid> connect(const QString& remoteID, const std::optional<QString>& name = std::nullopt);
    // Closes the session and stops listing it; an unknown id changes nothing.
    void closeSession(const QUuid& id);
    void forgetRecent(const QString& remoteID);

    // Asks the web service to mail a sign-in code to `email`. Demo mode sends
    // nothing and answers as without a connection.
    QCoro::Task<ApiResult<void>> sendSignInCode(QString email);
    // Signs in with an e-mailed code, stores the token and adds this computer
    // to the account. Can fail after signing in (the claim): see `user()`.
    QCoro::Task<ApiResult<void>> signIn(QString email, QString code);
    // Adds this computer to the signed-in account; one claim at a time.
    QCoro::Task<ApiResult<void>> claimThisMac();
    // Reloads the devices when signed in; one request at a time, and a call
    // made while one runs is answered by a run that starts after it.
    QCoro::Task<> refreshDevices();
    // Forgets the account here at once: token, user, devices, claim problem.
    void forgetAccount();
    // Forgets the account at once and tells the web service in the background.
    QCoro::Task<> signOut();
    // Renames an account device (trimmed, at most 80 characters); an empty
    // or unchanged name sends nothing.
    QCoro::Task<ApiResult<void>> rename(Device device, QString name);

    // Switches on an offline account device: asks the web service for a
    // wake grant and the engine to send it through the signalling server,
    // then watches the device list until the device is online (two minutes
    // at most). Completes once the wake was sent or failed; a wake of a
    // device whose wake is still sending returns at once. An engine failure
    // is a Failure with status 0 and code "WAKE".
    QCoro::Task<ApiResult<void>> wake(Device device);

    // Progress of a device wake; none removes the device's entry.
    void setWakeState(const QString& deviceID, std::optional<WakeState> state);

signals:
    void serverChanged();
    void identityChanged();
    void userChanged();
    void myDevicesChanged();
    void recentsChanged();
    void startupErrorChanged();
    void wakingChanged();
    void sessionsChanged();
    void claimProblemChanged();
    void signingOutChanged();
    void apiChanged();
    // A device refresh ended; those waiting for a newer one go on.
    void deviceRefreshEnded();

private:
    // The base address `server` names; an empty one, to which the web
    // client sends nothing, when it names none that requests may go to.
    static QUrl serviceAddress(const QString& server);
    // A web client for `account`'s address, with the token stored under it.
    std::shared_ptr<services::RemoteAPI> webClientFor(const QString& account) const;
    // Leaves the account and identity of the address before for those of `server_`.
    void followServer();

    void startDemo();
    QCoro::Task<> restoreAccount(std::shared_ptr<services::RemoteAPI> api, QString account);
    // This computer's identity, or the user text of why there is none.
    QCoro::Task<services::Expected<services::DeviceIdentity, QString>> ensureIdentity(
        std::shared_ptr<services::RemoteAPI> api, QString account);
    void retryStart();
    QCoro::Task<ApiResult<void>> sendWake(QString deviceID);
    void startWakeWatch(const QString& deviceID);
    // The device is in the account's list and online.
    bool listedOnline(const QString& deviceID) const;
    QCoro::Task<> watchWake(QString deviceID, CancelToken token);
    void refreshOnSchedule();
    void applyDevices(QList<Device> devices);

    // This computer's identity for a session without the account, or why it has none.
    SessionIdentity sessionIdentity() const;
    void rememberRecent(const QString& remoteID, const std::optional<QString>& name);
    void renameRecents();
    void setRecents(QList<Recent> recents);
    void storeRecents();

    void setIdentity(std::optional<services::DeviceIdentity> identity);
    void setUser(std::optional<User> user);
    void setMyDevices(QList<Device> devices);
    void setStartupError(std::optional<QString> error);
    void setClaimProblem(std::optional<QString> problem);
    void setSigningOut(bool signingOut);
    void setApi(std::shared_ptr<services::RemoteAPI> api);

    QSettings& settings_;
    Clock& clock_;
    WebClientFactory makeWebClient_;
    ViewerSessionFactory makeSession_;
    WakeSender sendWake_;
    const QString computerName_;
    const QString appVersion_;
    const bool demo_;

    QString server_;
    // The address the host service was started with: it keeps it, and this
    // computer the ID it has there, until the app restarts.
    std::optional<QString> hostServer_;
    std::optional<services::DeviceIdentity> identity_;
    std::optional<User> user_;
    QList<Device> myDevices_;
    QList<Recent> recents_;
    std::optional<QString> startupError_;
    QHash<QString, WakeState> waking_;
    std::unique_ptr<HostServiceInterface> host_;
    std::map<QUuid, std::unique_ptr<ViewerSessionInterface>> sessions_;
    std::optional<QString> claimProblem_;
    std::shared_ptr<services::RemoteAPI> api_;
    const ServerIdentities identities_;
    const services::KeychainStore accountStore_;

    // One of each, restarted, never stacked.
    std::unique_ptr<ClockTimer> devicesTimer_;
    std::unique_ptr<ClockTimer> retryTimer_;
    // One watcher per device woken; a new wake of the device replaces it.
    std::map<QString, TaskSlot> wakeWatchers_;
    bool started_ = false;
    // The last start-up found no address to go to and waits for a new one.
    bool startWaitsForAddress_ = false;
    bool signingOut_ = false;
    bool claiming_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    // Changes whenever the account signs in or is forgotten: answers asked
    // for an earlier account are dropped.
    std::uint64_t accountGeneration_ = 0;
};

}  // namespace ov::app
