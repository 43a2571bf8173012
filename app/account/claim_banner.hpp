#pragma once

#include <QWidget>

#include "app/account/sync_scheduler.hpp"
#include "app/model/app_model.hpp"

class QLabel;
class QPushButton;

namespace ov::app {

// The warning shown while a user is signed in and this computer could not
// be added to the account: the model's reason and a button that claims
// this computer again and then reloads the devices. Hidden (taking no
// space) otherwise.
class ClaimBanner : public QWidget {
    Q_OBJECT

public:
    explicit ClaimBanner(AppModel& model, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }
    QPushButton* retryButton() const { return retry_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    // Claims, then reloads the devices whatever the claim gave.
    QCoro::Task<> retry();

    AppModel& model_;
    QLabel* message_;
    QPushButton* retry_;
    SyncScheduler syncs_;
};

}  // namespace ov::app
