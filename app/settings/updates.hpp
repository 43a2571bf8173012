#pragma once

#include <QObject>

#include <memory>

#include "app/settings/build_info.hpp"
#include "app/settings/updater.hpp"

namespace ov::app {

// The program's update checking: owns the updater when this copy can be
// updated and tells the views whether a check can start now. Main thread only.
class Updates : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

public:
    // Makes and starts the updater when `build` can be updated; otherwise
    // there is none and canCheck() stays false. `network`, `settings` and
    // `user` must outlive this object.
    Updates(const BuildInfo& build, QNetworkAccessManager* network, QSettings* settings, UpdateUser* user,
            QObject* parent = nullptr);

    // Whether a copy built like `build` can look for updates: a packaged
    // release that names its update feed.
    static bool isEnabled(const BuildInfo& build);
    // The version and build as the program shows and reports them:
    // "2.1 (45)"; "dev" and "0" stand in for what the build does not carry.
    static QString version(const BuildInfo& build);

    // The updater; none when update checking is not possible for this copy.
    Updater* controller() const { return controller_.get(); }
    // Mirrors the updater's canCheck; false without updater.
    bool canCheck() const { return canCheck_; }
    // Asks the updater, if there is one, for a check the user started.
    void checkForUpdates();

signals:
    void canCheckChanged();

private:
    std::unique_ptr<Updater> controller_;
    bool canCheck_ = false;
};

}  // namespace ov::app
