#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "services/web/api_error.hpp"

namespace ov::services {

// Reads the members of one JSON object under the web service's reading rules:
// keys match exactly; a required member must be present, not null and of its
// type; an optional member is absent when missing or null, and of its type
// when present; other members are ignored. The first fault is kept and every
// later read gives a default, so a record is read field by field and handed
// to `finish`, which then reports that fault.
class ObjectFields {
public:
    // `path` names the object in fault texts ("" for the whole answer).
    ObjectFields(const QJsonValue& value, QString path);

    QString text(QLatin1StringView key);
    std::optional<QString> optionalText(QLatin1StringView key);
    std::optional<bool> optionalBoolean(QLatin1StringView key);
    // A signed 64-bit integer: a number with a whole value in that range.
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    // An unsigned 16-bit integer: a number with a whole value from 0 to 65535.
    quint16 unsigned16(QLatin1StringView key);

    // A nested record, read by `read(value, path)`, which gives a Decoded<T>.
    template <class T, class Read>
    T record(QLatin1StringView key, Read read);
    template <class T, class Read>
    std::optional<T> optionalRecord(QLatin1StringView key, Read read);
    // A list whose every element must read: one bad element fails it all.
    template <class T, class Read>
    QList<T> list(QLatin1StringView key, Read read);

    template <class T>
    Decoded<T> finish(T value) {
        if (fault_) return *std::move(fault_);
        return value;
    }

private:
    // The member's value when it is present and not null; a fault when it is
    // required and is not.
    std::optional<QJsonValue> member(QLatin1StringView key, bool required);
    std::optional<QString> textMember(QLatin1StringView key, bool required);
    void fail(QLatin1StringView key, const char* rule);
    QString pathOf(QLatin1StringView key) const;
    template <class T>
    std::optional<T> adopt(Decoded<T> read);

    QJsonObject object_;
    QString path_;
    std::optional<DecodeError> fault_;
};

// Reads a whole answer body as one JSON object and hands it to `read`.
template <class T, class Read>
Decoded<T> readBody(const QByteArray& body, Read read);

// The fault for a body that is not one JSON object.
std::optional<DecodeError> notAnObject(const QByteArray& body, QJsonObject& object);

QString elementPath(const QString& listPath, qsizetype index);

template <class T>
std::optional<T> ObjectFields::adopt(Decoded<T> read) {
    if (fault_) return std::nullopt;
    if (!read.ok()) {
        fault_ = std::move(read).error();
        return std::nullopt;
    }
    return std::move(read).value();
}

template <class T, class Read>
T ObjectFields::record(QLatin1StringView key, Read read) {
    const auto value = member(key, true);
    if (!value) return T{};
    return adopt<T>(read(*value, pathOf(key))).value_or(T{});
}

template <class T, class Read>
std::optional<T> ObjectFields::optionalRecord(QLatin1StringView key, Read read) {
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    return adopt<T>(read(*value, pathOf(key)));
}

template <class T, class Read>
QList<T> ObjectFields::list(QLatin1StringView key, Read read) {
    const auto value = member(key, true);
    if (!value) return {};
    if (!value->isArray()) {
        fail(key, "expected an array");
        return {};
    }
    const QJsonArray array = value->toArray();
    QList<T> items;
    items.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto item = adopt<T>(read(array.at(i), elementPath(pathOf(key), i)));
        if (!item) return {};
        items.append(*std::move(item));
    }
    return items;
}

template <class T, class Read>
Decoded<T> readBody(const QByteArray& body, Read read) {
    QJsonObject object;
    if (auto fault = notAnObject(body, object)) return *std::move(fault);
    return read(QJsonValue(object), QString());
}

}  // namespace ov::services
