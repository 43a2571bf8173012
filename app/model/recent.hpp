#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QString>

#include <optional>

namespace ov::app {

// One machine this computer connected to: its remote ID (the identity in
// the list), the name it was shown under, and when a session to it was last
// opened.
struct Recent {
    QString remoteID;
    std::optional<QString> name;
    QDateTime lastUsed;

    friend bool operator==(const Recent&, const Recent&) = default;
};

// The stored form: a JSON array of {"remoteID", "name" (left out when none;
// null also reads as none), "lastUsed" (seconds since 2001-01-01 UTC, with
// fraction)}. Reading fails as a whole when one element is malformed.
std::optional<QList<Recent>> recentsFromJson(const QByteArray& json);
QByteArray recentsToJson(const QList<Recent>& recents);

// The list kept in the setting "recents" as bytes; empty when it is absent,
// not bytes, or unreadable.
QList<Recent> loadRecents(const QSettings& settings);
void saveRecents(QSettings& settings, const QList<Recent>& recents);

}  // namespace ov::app
