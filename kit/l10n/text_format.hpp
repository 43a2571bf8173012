#pragma once

#include <QLocale>
#include <QString>

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace ov::kit {

// One value for a placeholder of a format text.
using FormatArgument = std::variant<QString, std::int64_t, double>;

template <class T>
FormatArgument toFormatArgument(const T& value) {
    if constexpr (std::same_as<T, bool>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::integral<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::floating_point<T>) {
        return static_cast<double>(value);
    } else if constexpr (std::convertible_to<T, std::string_view>) {
        const std::string_view text(value);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    } else {
        return QString(value);
    }
}

// printf-style formatting of the placeholders the user texts use: %@ (a
// text), %d, %i, %ld and %lld (whole numbers), %f with an optional
// precision such as %.1f, each with optional zero padding and width such as
// %03d, and %% for a percent sign. Numbers follow `locale` for the decimal
// separator and are never grouped. Each placeholder takes the next argument;
// a placeholder without one, or one that is not understood, is kept as it
// is written, so a text never reads past its arguments. A number given for
// %@ is written as a number; a fraction given for a whole-number placeholder
// is cut toward zero, a text given for a number placeholder is kept as text.
QString formatText(QStringView format, std::span<const FormatArgument> arguments, const QLocale& locale);

}  // namespace ov::kit
