/*
 * Decides what a remote listing's rows look like and which of them can be acted on, without
 * keeping any state. Selections arrive as sets of row positions, which are checked against the
 * listing's bounds and its names before a name is handed back. The text functions turn a size or
 * date into a cell, and the icon is looked up through iconName().
 */
#include "app/session_tools/listing_rules.hpp"

#include <QMimeDatabase>
#include <QTimeZone>

#include <algorithm>
#include <limits>

#include "app/core/shown_text.hpp"
#include "app/theme/byte_format.hpp"
#include "app/theme/relative_time.hpp"

namespace ov::app::listing {
namespace {

using namespace Qt::StringLiterals;

const QString kDash = u"—"_s;

// The bounds are tested first, so a stale position never indexes the list.
bool usableRow(const QList<RemoteItem>& items, int row) {
    return row >= 0 && row < items.size() && isUsableName(items[row].name);
}

// QSet has no defined order; sorting the positions restores that of the listing.
QList<int> sorted(const QSet<int>& rows) {
    QList<int> list(rows.begin(), rows.end());
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

bool isUsableName(const QString& name) {
    return !name.isEmpty() && name != u".."_s && !name.contains(u'/');
}

QString shownName(const QString& name) {
    return shownPeerText(name, maxShownMessage, PeerControls::marked);
}

QStringList files(const QList<RemoteItem>& items, const QSet<int>& rows) {
    QStringList names;
    for (const int row : sorted(rows)) {
        if (!usableRow(items, row) || items[row].dir) continue;
        if (!names.contains(items[row].name)) names.append(items[row].name);
    }
    return names;
}

std::optional<QString> folderToOpen(const QList<RemoteItem>& items, const QSet<int>& rows) {
    if (rows.size() != 1) return std::nullopt;
    const int row = *rows.begin();
    if (!usableRow(items, row) || !items[row].dir) return std::nullopt;
    return items[row].name;
}

QString sizeText(const RemoteItem& item, const QLocale& locale) {
    if (item.dir) return kDash;
    // The size is unsigned, so it is capped before the cast: anything above the qint64 maximum
    // would otherwise turn negative.
    const auto bytes = static_cast<qint64>(std::min<quint64>(item.size, std::numeric_limits<qint64>::max()));
    return formatBytes(bytes, locale);
}

QString dateText(const std::optional<QDateTime>& modified, const QDateTime& now, const QLocale& locale) {
    if (!modified) return kDash;
    // Both dates must be in one zone, or the calendar days between them would be wrong near
    // midnight.
    const QDateTime local = modified->toTimeZone(now.timeZone());
    const qint64 daysAgo = local.date().daysTo(now.date());
    const bool english = locale.language() == QLocale::English;
    // At 01:00, a file from 23:00 the evening before is 2 hours old and takes the relative form.
    // At 20:00, one from 09:00 the day before is 35 hours old and gets the plain word below. A
    // date on a later day gives a negative count and is written out in full.
    if (daysAgo == 0 || (daysAgo == 1 && local.secsTo(now) < 24 * 60 * 60)) {
        return *relativeTime(local.toUTC().toString(Qt::ISODateWithMs), now, locale, RelativeStyle::named);
    }
    if (daysAgo == 1) return english ? u"yesterday"_s : u"ayer"_s;
    return locale.toString(local, english ? u"MMM d, yyyy, h:mm AP"_s : u"d MMM yyyy, H:mm"_s);
}

QString iconName(const RemoteItem& item) {
    if (item.dir) return u"folder"_s;
    // "a.tar.gz" gives "gz"; "README" and "name." give nothing and end at the generic icon.
    const QString extension = item.name.contains(u'.') ? item.name.section(u'.', -1) : QString();
    if (!extension.isEmpty()) {
        static const QMimeDatabase mimes;
        // Matching by extension works on the name alone, so no such file has to exist here.
        const QMimeType type = mimes.mimeTypeForFile(u"file."_s + extension, QMimeDatabase::MatchExtension);
        if (!type.isDefault()) {
            if (QIcon::hasThemeIcon(type.iconName())) return type.iconName();
            if (QIcon::hasThemeIcon(type.genericIconName())) return type.genericIconName();
        }
    }
    return u"text-x-generic"_s;
}

QIcon icon(const RemoteItem& item) {
    return QIcon::fromTheme(iconName(item));
}

}  // namespace ov::app::listing
