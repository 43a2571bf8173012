#include "app/settings/updates.hpp"

#include <QCoreApplication>

#include "app/core/property.hpp"
#include "app/settings/update_dialogs.hpp"

namespace ov::app {

Updates& Updates::shared() {
    // Children of the application object: they last as long as the program.
    static Updates* const instance = [] {
        QObject* application = QCoreApplication::instance();
        auto* network = new QNetworkAccessManager(application);
        auto* settings = new QSettings(application);
        auto* dialogs = new UpdateDialogs(application);
        return new Updates(BuildInfo::current(), network, settings, dialogs, application);
    }();
    return *instance;
}

Updates::Updates(const BuildInfo& build, QNetworkAccessManager* network, QSettings* settings,
                 UpdateUser* user, QObject* parent)
    : QObject(parent) {
    if (!isEnabled(build)) return;
    controller_ = std::make_unique<Updater>(
        Updater::Config{.feed = *build.feedAddress,
                        .running = {.version = *build.shortVersion, .build = *build.build},
                        .feedKey = build.feedKey},
        network, settings, user);
    connect(controller_.get(), &Updater::canCheckChanged, this,
            [this] { updateProperty(this, &Updates::canCheckChanged, canCheck_, controller_->canCheck()); });
    controller_->start();
    updateProperty(this, &Updates::canCheckChanged, canCheck_, controller_->canCheck());
}

bool Updates::isEnabled(const BuildInfo& build) {
    return build.shortVersion && build.build && build.feedAddress && build.feedAddress->isValid();
}

QString Updates::version(const BuildInfo& build) {
    return QStringLiteral("%1 (%2)").arg(build.shortVersion.value_or(QStringLiteral("dev")),
                                         build.build.value_or(QStringLiteral("0")));
}

void Updates::checkForUpdates() {
    if (controller_) controller_->checkForUpdates();
}

}  // namespace ov::app
