#pragma once

#include <QString>
#include <QUrl>

#include "app/settings/update_feed.hpp"

namespace ov::app {

// How a check speaks to the user. The updater never downloads, installs or
// runs anything: the most it does is have a version's page opened.
class UpdateUser {
public:
    virtual ~UpdateUser() = default;
    // A newer version; the user may choose to open its page.
    virtual void offer(const UpdateOffer& offer) = 0;
    // A check the user asked for found nothing newer than `runningVersion`.
    virtual void upToDate(const QString& runningVersion) = 0;
    // A check the user asked for failed; `reason` is for the user.
    virtual void checkFailed(const QString& reason) = 0;
    // Opens a version's page in the browser without asking.
    virtual void openPage(const QUrl& page) = 0;
};

}  // namespace ov::app
