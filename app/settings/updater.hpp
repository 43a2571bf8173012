#pragma once

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <optional>

#include "app/core/task_slot.hpp"
#include "app/settings/release_order.hpp"
#include "app/settings/update_user.hpp"

namespace ov::app {

// Looks for newer versions in a signed feed and tells the user about them.
// It keeps its own settings (automatic checks, opening the page without
// asking, the time of the last check) and, while automatic checks are on,
// checks once a day. Main thread only.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY
                   automaticallyChecksChanged)
    Q_PROPERTY(bool automaticallyDownloads READ automaticallyDownloads WRITE setAutomaticallyDownloads NOTIFY
                   automaticallyDownloadsChanged)

public:
    static constexpr std::chrono::hours kCheckInterval{24};
    static constexpr std::chrono::seconds kRequestTimeout{30};

    struct Config {
        // https, or plain http to this computer only.
        QUrl feed;
        Release running;
        // The Ed25519 key the feed must be signed with.
        QByteArray feedKey;
        std::chrono::milliseconds checkInterval = kCheckInterval;
    };

    // `network`, `settings` and `user` must outlive the updater. Nothing
    // happens until start().
    Updater(Config config, QNetworkAccessManager* network, QSettings* settings, UpdateUser* user,
            QObject* parent = nullptr);

    // Starts the schedule of automatic checks: the first one is due a check
    // interval after the last check (at once when there was none).
    void start();

    // Whether a check the user asks for can start now (none is running).
    bool canCheck() const { return !checking_; }
    // A check the user asked for: every outcome is reported to the user.
    // Does nothing while another check runs.
    void checkForUpdates();

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    // Under this setting an automatic check that finds a newer version opens
    // its page at once instead of asking first.
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);
    // When the last check ended with an answer from the feed.
    std::optional<QDateTime> lastCheck() const;

signals:
    void canCheckChanged();
    void automaticallyChecksChanged();
    void automaticallyDownloadsChanged();
    void lastCheckChanged();

private:
    void check(bool userInitiated);
    QCoro::Task<> runCheck(bool userInitiated, CancelToken token);
    void setChecking(bool checking);
    // How long until a check interval has passed since the last check.
    std::chrono::milliseconds dueFromLastCheck() const;
    void scheduleAutomaticCheck(std::chrono::milliseconds delay);

    Config config_;
    QNetworkAccessManager* network_;
    QSettings* settings_;
    UpdateUser* user_;
    bool checking_ = false;
    bool started_ = false;
    QTimer automaticCheck_;
    TaskSlot task_;
};

}  // namespace ov::app
