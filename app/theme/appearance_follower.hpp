#pragma once

#include "app/theme/palette.hpp"

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace ov::app {

// Keeps the application's palette in step with the desktop's light or dark
// preference, as the desktop portal publishes it on the session bus
// (org.freedesktop.appearance color-scheme). Without a portal, or when the
// desktop states no preference, the platform's own palette decides.
class AppearanceFollower : public QObject {
    Q_OBJECT

public:
    explicit AppearanceFollower(const QDBusConnection& bus, QObject* parent = nullptr);

    Appearance appearance() const { return current_; }

signals:
    void appearanceChanged(ov::app::Appearance appearance);

private slots:
    // The portal's SettingChanged signal.
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void onRead(QDBusPendingCallWatcher* watcher);
    void follow(const QVariant& colourScheme);
    void apply(Appearance appearance);

    Appearance platformAppearance_;
    Appearance current_;
};

}  // namespace ov::app
