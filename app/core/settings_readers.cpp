/*
 * Reads a stored value by switching on the type the variant holds, rather than letting QVariant
 * convert it. A failed conversion would give false or zero, which a caller could not tell from a
 * stored value. A missing key gives an invalid variant, which ends in the default branch.
 */
#include "app/core/settings_readers.hpp"

#include <QVariant>

#include <limits>

namespace ov::app {

bool readBool(const QSettings& settings, const QString& key, bool fallback) {
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::QString: {
            const QString text = value.toString();
            // The match is exact: "True" or "1" gives the fallback.
            if (text == QLatin1String("true")) return true;
            if (text == QLatin1String("false")) return false;
            return fallback;
        }
        default:
            return fallback;
    }
}

qint64 readInteger(const QSettings& settings, const QString& key, qint64 fallback) {
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return value.toLongLong();
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong unsignedValue = value.toULongLong();
            // Anything above 2^63 - 1 does not fit the signed result, so it gives the fallback
            // instead of a negative number.
            if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) return fallback;
            return qint64(unsignedValue);
        }
        case QMetaType::QString: {
            bool ok = false;
            // With base 10 fixed, "010" reads as ten and "0x10" fails.
            const qint64 parsed = value.toString().toLongLong(&ok, 10);
            return ok ? parsed : fallback;
        }
        default:
            return fallback;
    }
}

QString readText(const QSettings& settings, const QString& key, const QString& fallback) {
    const QVariant value = settings.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

}  // namespace ov::app
