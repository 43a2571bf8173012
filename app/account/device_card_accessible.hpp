#pragma once

#include <QAccessibleWidget>

namespace ov::app {

class DeviceCard;

// What a screen reader finds of a device card: one button whose default
// action connects, named after everything the card shows, with the actions
// "Cambiar nombre", "Encender" (for a device that can be woken) and its
// menu. While the name is being edited the card is a plain container of its
// parts, the name field among them.
class DeviceCardAccessible : public QAccessibleWidget {
public:
    explicit DeviceCardAccessible(DeviceCard* card);

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // Lets the accessibility framework build this for every device card.
    static void install();

private:
    DeviceCard* card() const;
    // The parts a screen reader reaches on their own: while not editing,
    // only the wake button, when it is shown.
    QList<QWidget*> separateParts() const;
};

}  // namespace ov::app
