#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/core/log.hpp"

namespace ov::app {

// Lets through at most `perSecond` lines of one kind in each round of a
// second, a round starting with the first line after the last round ended.
// The first line let through after some were held back learns how many.
class LineRate {
public:
    explicit constexpr LineRate(int perSecond) : perSecond_(perSecond) {}

    // Whether a line at `now` (a monotonic time) is written: the number of
    // lines held back since the last one written, or nothing to hold it back.
    std::optional<std::uint64_t> admit(std::chrono::milliseconds now);

private:
    int perSecond_;
    std::optional<std::chrono::milliseconds> roundStart_;
    int writtenInRound_ = 0;
    std::uint64_t heldBack_ = 0;
};

// The log lines of one kind that the other computer can cause as often as
// it likes (its errors, the notices its reports bring): at most `perSecond`
// a second reach `logger`, and the first one after a pause says how many
// were left out. Safe on any thread.
class PeerCausedLog {
public:
    static constexpr int defaultPerSecond = 10;

    explicit constexpr PeerCausedLog(const Logger& logger, int perSecond = defaultPerSecond)
        : logger_(logger), rate_(perSecond) {}

    PeerCausedLog(const PeerCausedLog&) = delete;
    PeerCausedLog& operator=(const PeerCausedLog&) = delete;

    void info(const QString& message);
    void warning(const QString& message);

private:
    // `message` as it is written, or nothing when it is left out.
    std::optional<QString> admitted(const QString& message);

    const Logger& logger_;
    std::mutex lock_;  // guards rate_
    LineRate rate_;
};

}  // namespace ov::app
