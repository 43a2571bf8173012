/*
 * Converts recent connections between a list and the compact JSON bytes kept in QSettings. Loading
 * passes the bytes through recentsFromJson and readRecent, which report failure as nullopt, until
 * loadRecents turns that into an empty list; saving goes the other way. Both directions shift
 * dates by `referenceEpoch`, so the two date conversions must stay inverse to each other.
 */
#include "app/model/recent.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <cmath>

namespace ov::app {
namespace {

const QString settingsKey = QStringLiteral("recents");
// 2001-01-01 00:00:00 UTC, the origin of the stored dates, in Unix seconds.
constexpr double referenceEpoch = 978307200.0;
// About 1000 years on either side of the origin: beyond that a stored date is noise.
constexpr double largestOffset = 1000.0 * 366 * 24 * 3600;

std::optional<QDateTime> dateFromReferenceSeconds(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double seconds = value.toDouble();
    // Checked before the rounding: llround has no defined result for NaN or for values outside its
    // range.
    if (!std::isfinite(seconds) || std::abs(seconds) > largestOffset) return std::nullopt;
    // Rounds to whole milliseconds: a stored 0.5 becomes 978307200500.
    const auto msecs = static_cast<qint64>(std::llround((seconds + referenceEpoch) * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// Inverse of dateFromReferenceSeconds: 978307260000 ms gives 60.0.
double referenceSeconds(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
}

std::optional<Recent> readRecent(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue remoteID = object.value(QLatin1String("remoteID"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const std::optional<QDateTime> lastUsed =
        dateFromReferenceSeconds(object.value(QLatin1String("lastUsed")));
    // A missing key reads as undefined, neither string nor number, so an element without a remote
    // ID or date fails here.
    if (!remoteID.isString() || !lastUsed) return std::nullopt;
    if (!(name.isString() || name.isNull() || name.isUndefined())) return std::nullopt;
    // An empty string stays a name; only null or a missing key gives none.
    return Recent{.remoteID = remoteID.toString(),
                  .name = name.isString() ? std::optional(name.toString()) : std::nullopt,
                  .lastUsed = *lastUsed};
}

}  // namespace

std::optional<QList<Recent>> recentsFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    // An empty array gives an empty list, which is a success and not nullopt.
    QList<Recent> recents;
    for (const QJsonValue& element : document.array()) {
        std::optional<Recent> recent = readRecent(element);
        if (!recent) return std::nullopt;
        recents.append(std::move(*recent));
    }
    return recents;
}

QByteArray recentsToJson(const QList<Recent>& recents) {
    QJsonArray array;
    for (const Recent& recent : recents) {
        QJsonObject object{{QLatin1String("remoteID"), recent.remoteID},
                           {QLatin1String("lastUsed"), referenceSeconds(recent.lastUsed)}};
        if (recent.name) object.insert(QLatin1String("name"), *recent.name);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<Recent> loadRecents(const QSettings& settings) {
    const QVariant stored = settings.value(settingsKey);
    // The type is compared first because toByteArray() would also convert a string. An absent
    // setting gives an invalid QVariant and ends here too.
    if (stored.typeId() != QMetaType::QByteArray) return {};
    return recentsFromJson(stored.toByteArray()).value_or(QList<Recent>{});
}

void saveRecents(QSettings& settings, const QList<Recent>& recents) {
    settings.setValue(settingsKey, recentsToJson(recents));
}

}  // namespace ov::app
