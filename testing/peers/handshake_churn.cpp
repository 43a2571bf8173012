#include "testing/peers/handshake_churn.hpp"

#include <asio/post.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "client/net/udp_socket.hpp"

namespace ov::testing {
namespace {

using Clock = std::chrono::steady_clock;

asio::ip::address_v4 churn_address(std::size_t index) {
    return asio::ip::make_address_v4("127.9." + std::to_string(index) + ".1");
}

}  // namespace

struct HandshakeChurn::Flow {
    Flow(asio::io_context& io, asio::ip::address_v4 address) : address(address), timer(io) {}

    asio::ip::address_v4 address;
    asio::steady_timer timer;
    std::shared_ptr<HalfOpenClient> client;
    Clock::time_point redial_at;
};

HandshakeChurn::HandshakeChurn(const asio::ip::udp::endpoint& server, std::string_view alpn, Options options)
    : server_(server), options_(options) {
    if (options_.addresses == 0 || options_.addresses > 256) {
        throw std::invalid_argument("handshake churn: 1 to 256 addresses");
    }
    auto config = proto::client_config(proto::Fingerprint{}, proto::alpn_bytes(alpn));
    if (!config.ok()) throw std::runtime_error("handshake churn: " + config.error().text());
    config_ = std::move(*config);
    for (std::size_t i = 0; i < options_.flows; ++i) {
        flows_.push_back(std::make_unique<Flow>(io_, churn_address(i % options_.addresses)));
        asio::post(io_, [this, flow = flows_.back().get()] { dial(*flow); });
    }
    thread_ = std::thread([this] { io_.run(); });
}

HandshakeChurn::~HandshakeChurn() {
    io_.stop();
    thread_.join();
    for (auto& flow : flows_) {
        if (flow->client) flow->client->release();
    }
}

std::size_t HandshakeChurn::handshakes_held() const {
    return held_by_released_.load();
}

void HandshakeChurn::dial(Flow& flow) {
    if (flow.client) {
        held_by_released_ += flow.client->handshakes_held();
        flow.client->release();
        flow.client.reset();
    }
    auto socket = client::UdpSocket::bind(io_.get_executor(), {flow.address, 0});
    if (!socket.ok()) throw std::runtime_error("handshake churn: " + socket.error().text());
    flow.client = std::make_shared<HalfOpenClient>(std::move(*socket));
    flow.client->start(server_, *config_);
    flow.redial_at = Clock::now() + options_.redial_every;
    tick(flow);
}

void HandshakeChurn::tick(Flow& flow) {
    flow.timer.expires_after(options_.replay_every);
    flow.timer.async_wait([this, &flow](asio::error_code ec) {
        if (ec) return;
        if (Clock::now() >= flow.redial_at) {
            dial(flow);
            return;
        }
        flow.client->replay();
        tick(flow);
    });
}

}  // namespace ov::testing
