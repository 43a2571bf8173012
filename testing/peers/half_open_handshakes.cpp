#include "testing/peers/half_open_handshakes.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "proto/tls/quic_tls_config.hpp"

namespace ov::testing {
namespace {

asio::ip::address_v4 client_address(std::size_t index) {
    return asio::ip::address_v4(asio::ip::make_address_v4("127.0.9.1").to_uint() +
                                static_cast<std::uint32_t>(index));
}

}  // namespace

HalfOpenHandshakes::HalfOpenHandshakes(const asio::ip::udp::endpoint& server, std::string_view alpn,
                                       std::size_t count, std::size_t per_address,
                                       std::chrono::milliseconds limit) {
    auto config = proto::client_config(proto::Fingerprint{}, proto::alpn_bytes(alpn));
    if (!config.ok()) throw std::runtime_error("half-open handshakes: " + config.error().text());
    // Started before the thread runs, so nothing else touches them meanwhile.
    try {
        for (std::size_t i = 0; i < count; ++i) {
            clients_.push_back(
                std::make_shared<HalfOpenClient>(io_.get_executor(), client_address(i / per_address)));
            clients_.back()->start(server, **config);
        }
    } catch (...) {
        stop();
        throw;
    }
    thread_ = std::thread([this] { io_.run(); });

    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto all_answered = [this] {
        return std::ranges::all_of(clients_, [](const auto& client) { return client->answered(); });
    };
    while (!all_answered()) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("half-open handshakes: the server did not answer them all");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HalfOpenHandshakes::~HalfOpenHandshakes() {
    stop();
}

void HalfOpenHandshakes::replay() {
    asio::post(io_, [this] {
        for (auto& client : clients_) client->replay();
    });
}

std::size_t HalfOpenHandshakes::handshakes_held() const {
    std::size_t held = 0;
    for (const auto& client : clients_) held += client->handshakes_held();
    return held;
}

void HalfOpenHandshakes::stop() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
    for (auto& client : clients_) client->release();
}

}  // namespace ov::testing
