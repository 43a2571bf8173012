/*
 * Limits how many lines reach a logger: both entry points pass their message through `admitted`,
 * which consults the rate under the lock, and they call the logger only after that lock is
 * released.
 */
#include "app/core/peer_caused_log.hpp"

#include <utility>

namespace ov::app {

std::optional<std::uint64_t> LineRate::admit(std::chrono::milliseconds now) {
    if (!roundStart_ || now - *roundStart_ >= std::chrono::seconds(1)) {
        roundStart_ = now;
        writtenInRound_ = 0;
    }
    if (writtenInRound_ >= perSecond_) {
        ++heldBack_;
        return std::nullopt;
    }
    ++writtenInRound_;
    return std::exchange(heldBack_, 0);
}

void PeerCausedLog::info(const QString& message) {
    if (const std::optional<QString> line = admitted(message)) logger_.info(*line);
}

void PeerCausedLog::warning(const QString& message) {
    if (const std::optional<QString> line = admitted(message)) logger_.warning(*line);
}

std::optional<QString> PeerCausedLog::admitted(const QString& message) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::optional<std::uint64_t> heldBack;
    {
        std::lock_guard lock(lock_);
        heldBack = rate_.admit(now);
    }
    if (!heldBack) return std::nullopt;
    if (*heldBack == 0) return message;
    // One pass: a "%1" in the message stays as it is.
    return QStringLiteral("%1 (%2 more lines of this kind were left out before it)")
        .arg(message, QString::number(*heldBack));
}

}  // namespace ov::app
