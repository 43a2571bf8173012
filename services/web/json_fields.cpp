/*
 * Turns JSON into typed values, keeping a description of what was wrong instead of throwing. The
 * typed reads of `ObjectFields` go through `member`, which settles missing, null and present
 * before the type is checked. The first fault stays in `fault_`; from then on `member` gives
 * nothing, so the remaining reads fall back to defaults until `finish` reports it. Whole bodies
 * enter through `notAnObject`, and paths such as devices[2].name tell where a fault lies.
 */
#include "services/web/json_fields.hpp"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace ov::services {
namespace {

// 2^63 is exact as a double, but the largest qint64, one less, is not: it would round up to this
// value. The upper bound is therefore exclusive and the lower one inclusive.
constexpr double two_to_63 = 9223372036854775808.0;

// A number with a whole value that fits a signed 64-bit integer. Qt keeps an
// integer literal that fits as an integer and every other number as a double.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const QVariant number = value.toVariant();
    // Taken directly, because a double is exact only up to 2^53: 9007199254740993 would come back
    // as 9007199254740992.
    if (number.typeId() == QMetaType::LongLong) return number.toLongLong();
    const double real = number.toDouble();
    if (!std::isfinite(real) || real != std::trunc(real) || real < -two_to_63 || real >= two_to_63) {
        return std::nullopt;
    }
    return static_cast<qint64>(real);
}

}  // namespace

// A value that is no object leaves `object_` empty and sets the fault at once, so callers need no
// check before reading fields.
ObjectFields::ObjectFields(const QJsonValue& value, QString path) : path_(std::move(path)) {
    if (value.isObject()) {
        object_ = value.toObject();
    } else {
        fault_ = DecodeError{(path_.isEmpty() ? QStringLiteral("answer") : path_) +
                             QStringLiteral(": expected an object")};
    }
}

std::optional<QJsonValue> ObjectFields::member(QLatin1StringView key, bool required) {
    if (fault_) return std::nullopt;
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required) fail(key, "required but missing or null");
        return std::nullopt;
    }
    return value;
}

// Overwrites `fault_` without looking. The first fault survives because callers get here only
// after `member` has found none.
void ObjectFields::fail(QLatin1StringView key, const char* rule) {
    fault_ = DecodeError{pathOf(key) + QStringLiteral(": ") + QLatin1String(rule)};
}

QString ObjectFields::pathOf(QLatin1StringView key) const {
    return path_.isEmpty() ? QString(key) : path_ + QLatin1Char('.') + key;
}

QString ObjectFields::text(QLatin1StringView key) {
    return textMember(key, true).value_or(QString());
}

std::optional<QString> ObjectFields::optionalText(QLatin1StringView key) {
    return textMember(key, false);
}

std::optional<QString> ObjectFields::textMember(QLatin1StringView key, bool required) {
    const auto value = member(key, required);
    if (!value) return std::nullopt;
    if (!value->isString()) {
        fail(key, "expected a string");
        return std::nullopt;
    }
    return value->toString();
}

std::optional<bool> ObjectFields::optionalBoolean(QLatin1StringView key) {
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->isBool()) {
        fail(key, "expected a boolean");
        return std::nullopt;
    }
    return value->toBool();
}

std::optional<qint64> ObjectFields::optionalInteger(QLatin1StringView key) {
    const auto value = member(key, false);
    if (!value) return std::nullopt;
    const auto number = wholeNumber(*value);
    if (!number) fail(key, "expected a whole number in the signed 64-bit range");
    return number;
}

// The 0 given on a fault is also a valid value, so only `finish` tells them apart. 65535 is
// accepted, 65536 and 1.5 are faults.
quint16 ObjectFields::unsigned16(QLatin1StringView key) {
    const auto value = member(key, true);
    if (!value) return 0;
    const auto number = wholeNumber(*value);
    if (!number || *number < 0 || *number > 65535) {
        fail(key, "expected a whole number from 0 to 65535");
        return 0;
    }
    return static_cast<quint16>(*number);
}

// No value means success, and only then is `object` filled. Valid JSON of another kind, such as []
// at the top, is a fault too.
std::optional<DecodeError> notAnObject(const QByteArray& body, QJsonObject& object) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return DecodeError{
            QStringLiteral("answer: not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset)};
    }
    if (!document.isObject()) return DecodeError{QStringLiteral("answer: expected an object")};
    object = document.object();
    return std::nullopt;
}

QString elementPath(const QString& listPath, qsizetype index) {
    return listPath + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

}  // namespace ov::services
