#pragma once

#include <QSettings>

#include <cstdint>

namespace ov::app {

// The five persisted settings of the host, in the user's settings under
// their own keys. A missing key, or a value of another type, gives the
// default; a rate is read as the nearest a host encodes at (kHostRates).
struct StoredHostSettings {
    static constexpr std::int64_t defaultBitrate = 12'000'000;

    bool allowControl = true;
    bool receiveFiles = true;
    bool shareFiles = true;
    bool allowAudio = true;
    std::int64_t bitrate = defaultBitrate;

    static StoredHostSettings read(const QSettings& settings);
};

namespace host_keys {
inline constexpr const char* allowControl = "allowControl";
inline constexpr const char* receiveFiles = "receiveFiles";
inline constexpr const char* shareFiles = "shareFiles";
inline constexpr const char* allowAudio = "allowAudio";
inline constexpr const char* bitrate = "bitrate";
}  // namespace host_keys

}  // namespace ov::app
