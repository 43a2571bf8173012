#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace ov::testing {

// The desktop's register of tray items (org.kde.StatusNotifierWatcher) with
// one host always present, so that programs on the bus show their tray
// item through it. It draws nothing: it records which items registered and
// forgets those whose owner left the bus.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static constexpr const char* serviceName = "org.kde.StatusNotifierWatcher";
    static constexpr const char* objectPath = "/StatusNotifierWatcher";

    explicit StatusNotifierWatcher(QDBusConnection bus, QObject* parent = nullptr);

    // Takes the watcher's name and path on the bus; false if either is taken.
    bool publish();

    QStringList registeredItems() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // `item` is a bus name, or an object path on the caller's connection.
    void RegisterStatusNotifierItem(const QString& item);
    void RegisterStatusNotifierHost(const QString& host);

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    void ownerLeft(const QString& service);

    QDBusConnection bus_;
    QStringList items_;
};

}  // namespace ov::testing
