/*
 * Parses a refusal strictly: the given text, the separator, then nothing but digits up to the end.
 */
#include "app/core/room_refusal.hpp"

// QString defines QStringView's conversions to numbers.
#include <QString>

#include <algorithm>

namespace ov::app {

std::optional<std::uint64_t> roomNeeded(QStringView error, QStringView text) {
    constexpr QStringView separator = u": ";
    if (!error.startsWith(text) || !error.sliced(text.size()).startsWith(separator)) return std::nullopt;
    const QStringView digits = error.sliced(text.size() + separator.size());
    // `toULongLong` alone would also take a leading plus sign or surrounding spaces; `read` in
    // turn catches a number too large for 64 bits.
    const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool read = false;
    const qulonglong room = digits.toULongLong(&read);
    if (!allDigits || !read) return std::nullopt;
    return room;
}

}  // namespace ov::app
