#pragma once

#include <QObject>

#include "app/settings/update_user.hpp"

namespace ov::app {

// Tells the user about a check's outcome in small windows of its own that
// do not block the program, and opens pages in the default browser.
class UpdateDialogs : public QObject, public UpdateUser {
    Q_OBJECT

public:
    using QObject::QObject;

    void offer(const UpdateOffer& offer) override;
    void upToDate(const QString& runningVersion) override;
    void checkFailed(const QString& reason) override;
    void openPage(const QUrl& page) override;
};

}  // namespace ov::app
