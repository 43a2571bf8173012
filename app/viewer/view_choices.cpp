/*
 * Converts the viewer's choices to and from their stored settings, falling back to fitting the
 * window when nothing usable is stored.
 */
#include "app/viewer/view_choices.hpp"

#include "app/core/settings_readers.hpp"

namespace ov::app {

QString rawValue(ViewMode mode) {
    return mode == ViewMode::realSize ? QStringLiteral("realSize") : QStringLiteral("fit");
}

ViewMode viewModeFromRaw(const QString& raw) {
    return raw == QLatin1String("realSize") ? ViewMode::realSize : ViewMode::fit;
}

ViewMode storedViewMode(const QSettings& settings) {
    // A missing entry reads as empty text, which viewModeFromRaw turns into fit.
    return viewModeFromRaw(readText(settings, QString::fromLatin1(viewer_keys::viewMode), QString()));
}

RemoteResolution defaultRemoteResolution(const QSettings& settings) {
    return readBool(settings, QString::fromLatin1(viewer_keys::fitRemoteResolution), true)
               ? RemoteResolution::fitWindow()
               : RemoteResolution::original();
}

void storeRemoteResolution(QSettings& settings, const RemoteResolution& choice) {
    // The stored bool cannot express a fixed size, so the earlier choice stays for the next
    // session.
    if (choice.isSize()) return;
    settings.setValue(QString::fromLatin1(viewer_keys::fitRemoteResolution), choice.isFitWindow());
}

}  // namespace ov::app
