/*
 * Wraps an ICU case map for lower-casing names, falling back to the text as given when the map
 * could not be opened or the mapping fails.
 */
#include "client/share/lower_case.hpp"

#include <unicode/ucasemap.h>

namespace ov::client::share {

void LowerCase::Closer::operator()(UCaseMap* map) const {
    ucasemap_close(map);
}

LowerCase::LowerCase() {
    UErrorCode status = U_ZERO_ERROR;
    map_.reset(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) map_.reset();
}

std::string LowerCase::operator()(const std::string& text) const {
    if (!map_) return text;
    // Lower-casing can lengthen UTF-8, so there is slack: 10 bytes get 10 + 5 + 4 = 19.
    std::string lower(text.size() + text.size() / 2 + 4, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            ucasemap_utf8ToLower(map_.get(), lower.data(), static_cast<int32_t>(lower.size()), text.data(),
                                 static_cast<int32_t>(text.size()), &status);
        // On overflow ICU still reports the full length needed, so the second attempt has room.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.resize(static_cast<std::size_t>(length));
            continue;
        }
        // A result that exactly fills the buffer gives only a warning about the terminator, which
        // does not count as failure.
        if (U_FAILURE(status)) return text;
        lower.resize(static_cast<std::size_t>(length));
        return lower;
    }
    return text;
}

}  // namespace ov::client::share
