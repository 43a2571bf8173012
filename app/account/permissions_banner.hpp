#pragma once

#include <QWidget>

#include "app/account/host_permissions.hpp"
#include "app/account/sync_scheduler.hpp"

class QLabel;
class QPushButton;

namespace ov::app {

// The warning at the top of the home window while sharing lacks a system
// permission: screen recording, and accessibility while remote control is
// allowed. Each missing one has a row with a button that asks for it; the
// footer offers repairing the grants and relaunching. What either says
// back (a repair's outcome, a relaunch that could not start) is shown
// under the footer. Hidden, taking no space, while nothing is missing.
class PermissionsBanner : public QWidget {
    Q_OBJECT

public:
    explicit PermissionsBanner(HostPermissions& permissions, QWidget* parent = nullptr);

    QWidget* screenRecordingRow() const { return screenRow_; }
    QWidget* accessibilityRow() const { return accessibilityRow_; }
    QPushButton* repairButton() const { return repair_; }
    QPushButton* relaunchButton() const { return relaunch_; }
    QLabel* noteLabel() const { return note_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* permissionRow(const QString& title, const QString& detail, void (HostPermissions::*request)());
    void sync();
    void showNote(const QString& text);

    HostPermissions& permissions_;
    QWidget* screenRow_;
    QWidget* accessibilityRow_;
    QPushButton* repair_;
    QPushButton* relaunch_;
    QLabel* note_;
    SyncScheduler syncs_;
};

}  // namespace ov::app
