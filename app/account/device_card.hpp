#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/account/sync_scheduler.hpp"
#include "app/model/app_model.hpp"

class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QProgressBar;
class QToolButton;

namespace ov::app {

class CardBorder;
class ElidedLabel;
class StatusPill;

// One device of the signed-in account in the devices section: its kind,
// name, remote ID and state (online, last seen, being switched on). A click
// connects to it, a click on the name renames it in place, the power button
// wakes an offline device that can be woken, and the context menu offers
// these and copying the remote ID. From the keyboard the card takes the
// focus: Return or Space connects, F2 renames, the menu key opens the menu.
// This computer's own card connects nowhere. Failures of a rename or a wake are shown in an alert. The card
// keeps only view state; the device and its wake state come from the model.
class DeviceCard : public QWidget {
    Q_OBJECT

public:
    using Device = AppModel::Device;

    DeviceCard(AppModel& model, Device device, bool isThisComputer, std::function<void()> connect,
               QWidget* parent = nullptr);

    // The section hands the card the newest record of its device; what the
    // user is doing with the card (editing, hovering) is kept.
    void setDevice(Device device, bool isThisComputer);
    const Device& device() const { return device_; }
    bool isThisComputer() const { return isThisComputer_; }

    // The user's actions, as the card's controls run them.
    void connectToDevice();
    void startRenaming();
    void commit();
    void endEditing();
    void wake();
    void copyID();
    // The context menu of the moment, for the caller to show.
    QMenu* contextMenu();

    // Not online, not this computer, and able to be switched on remotely.
    bool wakeable() const;
    bool editing() const { return editing_; }
    bool saving() const { return saving_; }
    bool hovering() const { return hovering_; }
    const std::optional<QString>& renameError() const { return renameError_; }
    const std::optional<QString>& wakeError() const { return wakeError_; }
    QLineEdit* nameField() const { return nameField_; }
    QToolButton* wakeButton() const { return wakeButton_; }
    QColor borderColor() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<AppModel::WakeState> wakeState() const;
    bool online() const;
    void setHovering(bool hovering);
    // The name field is about to go or to be locked while it has the
    // keyboard: the focus stays on this card instead of moving to the next.
    void keepFocusOnCard();
    void sync();
    void syncStatus();
    void syncTrailing();
    // Everything the card shows, in one text, for a screen reader.
    QString spokenText() const;
    void showAlert(QPointer<QMessageBox>& alert, std::optional<QString>& error, const QString& title);
    QCoro::Task<> renameTask(QString name);
    QCoro::Task<> wakeTask();

    AppModel& model_;
    Device device_;
    bool isThisComputer_;
    std::function<void()> connect_;

    bool hovering_ = false;
    bool showsFocus_ = false;
    bool editing_ = false;
    bool saving_ = false;
    std::optional<QString> renameError_;
    std::optional<QString> wakeError_;

    QLabel* icon_;
    ElidedLabel* name_;
    QLineEdit* nameField_;
    QLabel* badge_;
    QLabel* remoteID_;
    StatusPill* pill_;
    QWidget* sending_;
    QLabel* wakeHint_;
    QToolButton* wakeButton_;
    QLabel* arrow_;
    CardBorder* border_;
    QPointer<QMessageBox> renameAlert_;
    QPointer<QMessageBox> wakeAlert_;
    SyncScheduler syncs_;
};

}  // namespace ov::app
