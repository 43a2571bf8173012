#pragma once

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/viewer/transfer_records.hpp"

// How the remote file browser shows and acts on the rows of a listing that
// the other computer sent. Rows are known by their position in the listing:
// a hostile host may send one name twice.
namespace ov::app::listing {

// Whether a listed name can be opened as a folder or downloaded: not empty,
// not "..", without "/". Any other name is only shown.
bool isUsableName(const QString& name);

// The name as a cell, a crumb or a transfer row shows it: control
// characters (line breaks, escapes) become U+FFFD, so that it stays one
// line of plain text, the characters that set the direction of text are
// left out, and a name longer than a session shows is cut.
QString shownName(const QString& name);

// The names of the files among the `rows` of `items`, in listing order;
// folders, unusable names and positions outside the listing are left out,
// and a name listed twice is downloaded once.
QStringList files(const QList<RemoteItem>& items, const QSet<int>& rows);

// The folder that a double click on `rows` opens: exactly one row, a folder
// with a usable name.
std::optional<QString> folderToOpen(const QList<RemoteItem>& items, const QSet<int>& rows);

// "—" for a folder, else the size in decimal multiples in `locale`.
QString sizeText(const RemoteItem& item, const QLocale& locale);

// "—" without a date. A date of today or yesterday (in `now`'s time zone) is
// said relative to now ("hace 3 horas", "ayer"); an older one is the short
// date and time ("12 mar 2026, 9:05").
QString dateText(const std::optional<QDateTime>& modified, const QDateTime& now, const QLocale& locale);

// The icon theme's icon for a folder, or for a file's kind by the extension
// of its name; a generic document for a name without a known extension.
QIcon icon(const RemoteItem& item);
// The theme icon name icon() uses.
QString iconName(const RemoteItem& item);

}  // namespace ov::app::listing
