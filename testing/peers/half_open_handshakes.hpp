#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/peers/half_open_client.hpp"

// Client handshakes that reach a QUIC server no further than their Initial
// packets, as behind a middlebox that lets only Initials and Retries
// through: the clients answer a Retry and never hear the server's answer.
// For hardening tests.
namespace ov::testing {

class HalfOpenHandshakes {
public:
    // Starts `count` handshakes with the server at `server`, offering
    // `alpn`, from loopback addresses 127.0.9.1 upwards, `per_address` from
    // each, and returns once the server has answered every one (it holds
    // them all). Throws when that does not happen within `limit`.
    HalfOpenHandshakes(const asio::ip::udp::endpoint& server, std::string_view alpn, std::size_t count,
                       std::size_t per_address, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The clients go silent: the server hears nothing more from them.
    ~HalfOpenHandshakes();

    // Each client sends the Initial that opened its handshake again.
    void replay();
    // The handshakes the server has taken up for the clients so far: more
    // than there are clients once it gave some up and took them anew.
    std::size_t handshakes_held() const;
    HalfOpenHandshakes(const HalfOpenHandshakes&) = delete;
    HalfOpenHandshakes& operator=(const HalfOpenHandshakes&) = delete;

private:
    void stop();

    asio::io_context io_;
    std::vector<std::shared_ptr<HalfOpenClient>> clients_;
    std::thread thread_;
};

}  // namespace ov::testing
