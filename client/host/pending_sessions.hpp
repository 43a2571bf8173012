#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/token/session_token.hpp"
#include "proto/base/result.hpp"
#include "proto/crypto/secret_bytes.hpp"
#include "proto/messages/values.hpp"

namespace ov::client {

// A verified session that waits for the user's answer or for the viewer's Hello.
struct Pending {
    // The viewer's addresses from Incoming; accepting dials them.
    std::vector<proto::SocketAddr> viewer_addrs;
    // What the session token proved.
    VerifiedSession session;
    // The session secret from Incoming; the viewer's Hello must carry it.
    proto::SecretKey secret;
    // Only an accepted entry admits a viewer.
    bool accepted = false;
};

// The pending sessions of one run, keyed by session id. An entry lives until
// it is rejected, admitted or replaced, or until 60 s after its token
// expired; at most 64 live entries are kept. Every operation takes the map's
// own mutex for its short critical section only.
class PendingSessions {
public:
    static constexpr std::size_t capacity = 64;
    // How long an entry outlives its token's `exp`.
    static constexpr std::uint64_t grace_seconds = 60;

    explicit PendingSessions(WallClock clock = system_wall_clock) : clock_(std::move(clock)) {}

    // Keeps `entry` under `session_id`, replacing an entry with the same id.
    // False, and nothing kept, when `capacity` other live entries are kept.
    bool insert(const std::string& session_id, Pending entry);

    // Marks the entry accepted and returns its viewer addresses; none when
    // the id is not pending.
    std::optional<std::vector<proto::SocketAddr>> accept(const std::string& session_id);

    // Forgets the entry, if there is one.
    void remove(const std::string& session_id);

    // The secret of an accepted entry, which stays pending. Fails with
    // "sesión desconocida" or "sesión no aceptada".
    Result<proto::SecretKey> relay_secret(const std::string& session_id);

    // Takes the entry that admits a viewer presenting `secret` and
    // `viewer_key`: it must exist, be accepted and match both in full. The
    // check and the removal happen under one hold of the lock, so one entry
    // admits one viewer. Fails with "sesión no autorizada", leaving the entry.
    Result<VerifiedSession> admit(const std::string& session_id, const proto::Bytes32& secret,
                                  const proto::Bytes32& viewer_key);

    // Live entries.
    std::size_t size();

private:
    // Drops the entries whose time is up; the mutex is held.
    void drop_expired();

    WallClock clock_;
    std::mutex mutex_;
    std::map<std::string, Pending> entries_;
};

}  // namespace ov::client
