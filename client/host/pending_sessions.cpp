/*
 * Keeps sessions from their verification until a viewer is admitted: insert stores an entry,
 * accept marks it, and admit checks and removes it. Every public operation except remove first
 * purges expired entries under the lock, so no background sweep is needed and a stale entry stays
 * in memory until the next such call.
 */
#include "client/host/pending_sessions.hpp"

#include <sodium.h>

namespace ov::client {
namespace {

// With exp 1000, an entry is still live at 1060 and expired at 1061; the first test keeps the
// unsigned subtraction from wrapping.
bool expired(const Pending& entry, std::uint64_t now) {
    // exp + grace < now, written so that no exp can overflow.
    return now > entry.session.exp && now - entry.session.exp > PendingSessions::grace_seconds;
}

}  // namespace

void PendingSessions::drop_expired() {
    // A clock before 1970 expires nothing.
    const Result<std::uint64_t> now = clock_();
    if (!now.ok()) return;
    std::erase_if(entries_, [now = *now](const auto& item) { return expired(item.second, now); });
}

bool PendingSessions::insert(const std::string& session_id, Pending entry) {
    std::lock_guard lock(mutex_);
    drop_expired();
    auto it = entries_.find(session_id);
    if (it != entries_.end()) {
        // Comes before the capacity check, so replacing works even when the map is full. The new
        // entry brings its own accepted flag, so an earlier accept does not carry over.
        it->second = std::move(entry);
        return true;
    }
    if (entries_.size() >= capacity) return false;
    entries_.emplace(session_id, std::move(entry));
    return true;
}

std::optional<std::vector<proto::SocketAddr>> PendingSessions::accept(const std::string& session_id) {
    std::lock_guard lock(mutex_);
    drop_expired();
    auto it = entries_.find(session_id);
    if (it == entries_.end()) return std::nullopt;
    it->second.accepted = true;
    return it->second.viewer_addrs;
}

void PendingSessions::remove(const std::string& session_id) {
    std::lock_guard lock(mutex_);
    entries_.erase(session_id);
}

Result<proto::SecretKey> PendingSessions::relay_secret(const std::string& session_id) {
    std::lock_guard lock(mutex_);
    drop_expired();
    auto it = entries_.find(session_id);
    if (it == entries_.end()) return Error("sesión desconocida");
    if (!it->second.accepted) return Error("sesión no aceptada");
    return it->second.secret;
}

Result<VerifiedSession> PendingSessions::admit(const std::string& session_id, const proto::Bytes32& secret,
                                               const proto::Bytes32& viewer_key) {
    std::lock_guard lock(mutex_);
    drop_expired();
    auto it = entries_.find(session_id);
    // The order matters: the end() test must short-circuit before `it` is dereferenced.
    // sodium_memcmp takes the same time wherever the bytes differ, so timing does not tell how
    // much of a guess matched.
    const bool authorised =
        it != entries_.end() && it->second.accepted &&
        sodium_memcmp(it->second.secret.data(), secret.data(), secret.size()) == 0 &&
        sodium_memcmp(it->second.session.viewer_key.data(), viewer_key.data(), viewer_key.size()) == 0;
    if (!authorised) return Error("sesión no autorizada");
    // Moved out first, because erase destroys the entry.
    VerifiedSession session = std::move(it->second.session);
    entries_.erase(it);
    return session;
}

std::size_t PendingSessions::size() {
    std::lock_guard lock(mutex_);
    drop_expired();
    return entries_.size();
}

}  // namespace ov::client
