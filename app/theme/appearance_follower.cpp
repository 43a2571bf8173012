/*
 * Chooses the application's palette from the desktop portal's colour scheme, falling back to the
 * appearance found at start. The constructor applies that appearance at once, then subscribes to
 * changes and asks for the present value without blocking. Both answers run through follow, which
 * maps the value to an appearance, and apply, which acts only on a real change.
 */
#include "app/theme/appearance_follower.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace ov::app {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColourSchemeKey = QStringLiteral("color-scheme");

// The portal's colour-scheme values.
constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

// The portal wraps the value of Read in a second variant.
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

// The platform's appearance must be read before the first setPalette, which replaces the palette
// it is judged from. current_ copies it and so relies on being declared after it.
AppearanceFollower::AppearanceFollower(const QDBusConnection& bus, QObject* parent)
    : QObject(parent),
      platformAppearance_(appearanceOf(QGuiApplication::palette())),
      current_(platformAppearance_) {
    QGuiApplication::setPalette(paletteFor(current_));
    // Without a bus the starting appearance stays for good.
    if (!bus.isConnected()) return;

    // The change signal's slot takes a variant, which must be a known type
    // before D-Bus can match the slot.
    qRegisterMetaType<QDBusVariant>();

    // Subscribing before the read leaves no gap in which a change could be missed. connect is not
    // const, hence the copy, which refers to the same connection. The slot is matched by its text,
    // so its name and argument types must agree with the header.
    QDBusConnection(bus).connect(kPortalService, kPortalPath, kSettingsInterface,
                                 QStringLiteral("SettingChanged"), this,
                                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearanceGroup << kColourSchemeKey;
    // As a child of the follower, the watcher goes with it if the reply is still pending.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &AppearanceFollower::onRead);
}

void AppearanceFollower::onRead(QDBusPendingCallWatcher* watcher) {
    // Deletion is deferred because the watcher is still emitting the signal that led here.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) return;  // no portal: the platform's palette stays
    follow(reply.value().variant());
}

void AppearanceFollower::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    // The portal sends this signal for other settings too.
    if (group == kAppearanceGroup && key == kColourSchemeKey) follow(value.variant());
}

void AppearanceFollower::follow(const QVariant& colourScheme) {
    bool ok = false;
    const uint preference = unwrap(colourScheme).toUInt(&ok);
    if (ok && preference == kPrefersDark) {
        apply(Appearance::Dark);
    } else if (ok && preference == kPrefersLight) {
        apply(Appearance::Light);
    } else {
        // Any other number, or a value that is no number, returns to the starting appearance:
        // after dark, a 0 on a light platform applies light.
        apply(platformAppearance_);
    }
}

void AppearanceFollower::apply(Appearance appearance) {
    if (appearance == current_) return;
    // State and palette are updated before the signal, so a receiver that asks for either sees the
    // new one.
    current_ = appearance;
    QGuiApplication::setPalette(paletteFor(appearance));
    emit appearanceChanged(appearance);
}

}  // namespace ov::app
