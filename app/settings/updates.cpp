/*
 * Creates an Updater when the build carries what one needs and mirrors its canCheck, so that
 * callers can use this object whether or not an updater exists.
 */
#include "app/settings/updates.hpp"

#include "app/core/property.hpp"

namespace ov::app {

Updates::Updates(const BuildInfo& build, QNetworkAccessManager* network, QSettings* settings,
                 UpdateUser* user, QObject* parent)
    : QObject(parent) {
    if (!isEnabled(build)) return;
    // The optionals are dereferenced without a test here; isEnabled has just shown that they hold
    // values.
    controller_ = std::make_unique<Updater>(
        Updater::Config{.feed = *build.feedAddress,
                        .running = {.version = *build.shortVersion, .build = *build.build},
                        .feedKey = build.feedKey},
        network, settings, user);
    connect(controller_.get(), &Updater::canCheckChanged, this,
            [this] { updateProperty(this, &Updates::canCheckChanged, canCheck_, controller_->canCheck()); });
    controller_->start();
    // start() leaves the updater's canCheck unchanged and so emits nothing, hence the mirror,
    // which begins false, is brought up to date by hand.
    updateProperty(this, &Updates::canCheckChanged, canCheck_, controller_->canCheck());
}

bool Updates::isEnabled(const BuildInfo& build) {
    return build.shortVersion && build.build && build.feedAddress && build.feedAddress->isValid();
}

QString Updates::version(const BuildInfo& build) {
    return QStringLiteral("%1 (%2)").arg(build.versionText(), build.build.value_or(QStringLiteral("0")));
}

void Updates::checkForUpdates() {
    if (controller_) controller_->checkForUpdates();
}

}  // namespace ov::app
