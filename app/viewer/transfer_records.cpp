/*
 * Converts the host's listing entries into items, sorts them for display, and checks and joins the
 * names that form remote paths.
 */
#include "app/viewer/transfer_records.hpp"

#include <QTimeZone>

#include <algorithm>

#include "kit/l10n/name_collator.hpp"

namespace ov::app {

RemoteItem remoteItem(const bindings::RemoteEntry& entry) {
    RemoteItem item{QString::fromStdString(entry.name), entry.dir, entry.size, std::nullopt};
    if (entry.modified != 0) {
        item.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(entry.modified), QTimeZone::utc());
    }
    return item;
}

QList<RemoteItem> inListingOrder(QList<RemoteItem> items) {
    const QCollator collator = kit::nameCollator();
    std::stable_sort(items.begin(), items.end(), [&](const RemoteItem& a, const RemoteItem& b) {
        // When exactly one of the two is a folder, it goes first; names are compared only within
        // the same kind.
        if (a.dir != b.dir) return a.dir;
        return collator.compare(a.name, b.name) < 0;
    });
    return items;
}

bool usableRemoteName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(u'\0'));
}

// Joins without checking: a component containing "/" would read as two, which usableRemoteName can
// rule out beforehand.
QString remotePath(const QStringList& components) {
    return components.join(u'/');
}

}  // namespace ov::app
