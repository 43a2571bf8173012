/*
 * Presents a device card to assistive technology as one element whose operations are actions, and
 * routes those actions back to the card's own methods. Once install() has registered the factory,
 * Qt builds the interface when it is asked about a card. While the name is being edited, count,
 * child and index all defer to QAccessibleWidget; otherwise they share the short list from
 * separateParts(), so the three must keep switching on the same condition.
 */
#include "app/account/device_card_accessible.hpp"

#include <QMenu>
#include <QToolButton>

#include "app/account/device_card.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

// Both the name announced and the key doAction() compares against, so the two have to come from
// the same function.
QString renameActionName() {
    return L(u"Cambiar nombre"_s);
}

QString wakeActionName() {
    return L(u"Encender"_s);
}

// Qt offers the factory other objects too; null lets it go on looking for an interface elsewhere.
QAccessibleInterface* makeDeviceCardAccessible(const QString&, QObject* object) {
    auto* card = qobject_cast<DeviceCard*>(object);
    return card == nullptr ? nullptr : new DeviceCardAccessible(card);
}

}  // namespace

DeviceCardAccessible::DeviceCardAccessible(DeviceCard* card) : QAccessibleWidget(card, QAccessible::Button) {}

void DeviceCardAccessible::install() {
    // The static initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&makeDeviceCardAccessible);
        return true;
    }();
    (void)installed;
}

DeviceCard* DeviceCardAccessible::card() const {
    return static_cast<DeviceCard*>(widget());
}

QAccessible::Role DeviceCardAccessible::role() const {
    if (card()->editing() || card()->isThisComputer()) return QAccessible::Grouping;
    return QAccessible::Button;
}

QList<QWidget*> DeviceCardAccessible::separateParts() const {
    if (card()->editing()) return {};
    QList<QWidget*> parts;
    if (card()->wakeButton()->isVisible()) parts.append(card()->wakeButton());
    return parts;
}

int DeviceCardAccessible::childCount() const {
    if (card()->editing()) return QAccessibleWidget::childCount();
    return static_cast<int>(separateParts().size());
}

QAccessibleInterface* DeviceCardAccessible::child(int index) const {
    if (card()->editing()) return QAccessibleWidget::child(index);
    const QList<QWidget*> parts = separateParts();
    // With the wake button hidden the list is empty, and even index 0 gives null.
    if (index < 0 || index >= parts.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(parts[index]);
}

int DeviceCardAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (card()->editing()) return QAccessibleWidget::indexOfChild(child);
    if (child == nullptr) return -1;
    // An object that is no widget casts to null, which the list does not contain, so the result is
    // -1.
    return static_cast<int>(separateParts().indexOf(qobject_cast<QWidget*>(child->object())));
}

QStringList DeviceCardAccessible::actionNames() const {
    QStringList names;
    if (!card()->isThisComputer()) names.append(pressAction());
    names.append(renameActionName());
    if (card()->wakeable()) names.append(wakeActionName());
    names.append(showMenuAction());
    names.append(QAccessibleWidget::actionNames());
    return names;
}

void DeviceCardAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction()) {
        card()->connectToDevice();
    } else if (actionName == renameActionName()) {
        card()->startRenaming();
    } else if (actionName == wakeActionName()) {
        // Checked again because the caller may act on names it read before the device came online.
        if (card()->wakeable()) card()->wake();
    } else if (actionName == showMenuAction()) {
        card()->contextMenu()->popup(card()->mapToGlobal(card()->rect().center()));
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QStringList DeviceCardAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == pressAction()) return {u"Return"_s};
    if (actionName == renameActionName()) return {u"F2"_s};
    if (actionName == showMenuAction()) return {u"Menu"_s};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

}  // namespace ov::app
