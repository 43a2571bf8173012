/*
 * Records the tray items that programs register over D-Bus and drops them once their owner leaves
 * the bus. A new item is stored and then announced by a signal; the constructor's own connection
 * to that signal starts watching the owner's bus name, and when that name goes, ownerLeft removes
 * its items.
 */
#include "testing/tray/status_notifier_watcher.hpp"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QRegularExpression>

namespace ov::testing {

StatusNotifierWatcher::StatusNotifierWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    auto* owners = new QDBusServiceWatcher(this);
    owners->setConnection(bus_);
    owners->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(owners, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::ownerLeft);
    // Only the bus name before the first slash is watched: ":1.42/StatusNotifierItem" gives
    // ":1.42".
    connect(
        this, &StatusNotifierWatcher::StatusNotifierItemRegistered, owners,
        [owners](const QString& item) { owners->addWatchedService(item.section(QLatin1Char('/'), 0, 0)); });
}

bool StatusNotifierWatcher::publish() {
    // The object goes up before the name, so that a program that sees the name appear can already
    // call it.
    return bus_.registerObject(QString::fromLatin1(objectPath), this,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                   QDBusConnection::ExportAllProperties) &&
           bus_.registerService(QString::fromLatin1(serviceName));
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& item) {
    // An item given by its path lives on the caller's own connection.
    const QString full = item.startsWith(QLatin1Char('/')) ? message().service() + item : item;
    if (items_.contains(full)) return;
    items_.append(full);
    emit StatusNotifierItemRegistered(full);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {
    emit StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::ownerLeft(const QString& service) {
    // The "(/|$)" ending keeps the loss of ":1.4" from also removing the items of ":1.42".
    const QStringList gone = items_.filter(QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(service) + QStringLiteral("(/|$)")));
    for (const QString& item : gone) {
        items_.removeAll(item);
        emit StatusNotifierItemUnregistered(item);
    }
}

}  // namespace ov::testing
