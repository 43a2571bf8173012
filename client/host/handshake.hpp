#pragma once

#include <asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/host/shared.hpp"
#include "proto/base/result.hpp"
#include "proto/crypto/session_keys.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

// The first half of a viewer session: the viewer's plain Hello, its check
// against an accepted pending session, the session keys and the plain
// HostKey answer. Nothing of it is visible to the application.
namespace ov::client {

// The largest first frame body a peer that has not been admitted may send.
inline constexpr std::size_t max_hello_frame = 64 * 1024;
// Why a peer whose viewer was not admitted in time is turned away.
inline constexpr std::string_view hello_late = "no Hello in time";

// What an admitted viewer brought.
struct Admission {
    std::string session_id;
    // The viewer's codecs, as Hello listed them.
    std::vector<proto::VideoCodec> codecs;
    proto::SessionKeys keys;
};

// Reads the first frame, which must hold `Hello`. A stream that ends before
// a whole length prefix, or any other message, fails with "expected Hello";
// a body over `max_hello_frame` is refused before anything is allocated for it.
asio::awaitable<Result<proto::to_host::Hello>> read_hello(proto::RecvStream& recv);

// Reads Hello, takes the accepted pending entry it matches (or fails with
// "sesión no autorizada", leaving the entry), derives the session keys with a
// fresh ephemeral key and writes the plain `HostKey`. `taken`, when given,
// runs as soon as the entry is taken: from then on the viewer has nothing
// left to retry with, so its connection must no longer count as waiting.
asio::awaitable<Result<Admission>> admit_viewer(Shared& shared, proto::SendStream& send,
                                                proto::RecvStream& recv,
                                                const std::function<void()>& taken = nullptr);

}  // namespace ov::client
