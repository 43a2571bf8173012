#include "app/viewer/transfer_records.hpp"

#include <QCollator>
#include <QTimeZone>

#include <algorithm>

#include "kit/l10n/localisation.hpp"

namespace ov::app {

RemoteItem remoteItem(const bindings::RemoteEntry& entry) {
    RemoteItem item{QString::fromStdString(entry.name), entry.dir, entry.size, std::nullopt};
    if (entry.modified != 0) {
        item.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(entry.modified), QTimeZone::utc());
    }
    return item;
}

QList<RemoteItem> inListingOrder(QList<RemoteItem> items) {
    // The program's own locale: the C locale's collator knows no numeric order.
    QCollator collator(kit::appLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(), [&](const RemoteItem& a, const RemoteItem& b) {
        if (a.dir != b.dir) return a.dir;
        return collator.compare(a.name, b.name) < 0;
    });
    return items;
}

}  // namespace ov::app
