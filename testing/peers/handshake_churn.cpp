#include "testing/peers/handshake_churn.hpp"

#include <asio/post.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace ov::testing {
namespace {

using Clock = std::chrono::steady_clock;

asio::ip::address_v4 churn_address(std::size_t index) {
    return asio::ip::make_address_v4("127.9." + std::to_string(index) + ".1");
}

}  // namespace

struct HandshakeChurn::Flow {
    explicit Flow(asio::ip::address_v4 address) : address(address) {}

    asio::ip::address_v4 address;
    std::shared_ptr<HalfOpenClient> client;
    Clock::time_point dialled_at;
    std::optional<Clock::time_point> answered_at;  // as a round first saw it
};

HandshakeChurn::HandshakeChurn(const asio::ip::udp::endpoint& server, std::string_view alpn, Options options)
    : server_(server), options_(options), round_timer_(io_) {
    if (options_.addresses == 0 || options_.addresses > 256) {
        throw std::invalid_argument("handshake churn: 1 to 256 addresses");
    }
    auto config = proto::client_config(proto::Fingerprint{}, proto::alpn_bytes(alpn));
    if (!config.ok()) throw std::runtime_error("handshake churn: " + config.error().text());
    config_ = std::move(*config);
    for (std::size_t i = 0; i < options_.flows; ++i) {
        flows_.push_back(std::make_unique<Flow>(churn_address(i % options_.addresses)));
    }
    asio::post(io_, [this] {
        for (auto& flow : flows_) dial(*flow);
        round();
    });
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
    return held_.load();
}

bool HandshakeChurn::wait_until_held(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (handshakes_held() < count) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void HandshakeChurn::dial(Flow& flow) {
    if (flow.client) flow.client->release();
    flow.client = std::make_shared<HalfOpenClient>(io_.get_executor(), flow.address);
    flow.client->start(server_, *config_);
    flow.dialled_at = Clock::now();
    flow.answered_at.reset();
}

void HandshakeChurn::round() {
    const auto now = Clock::now();
    std::size_t held = 0;
    for (auto& flow : flows_) {
        if (!flow->answered_at && flow->client->answered()) flow->answered_at = now;
        if (now - flow->answered_at.value_or(flow->dialled_at) >= options_.held_for) {
            dial(*flow);
            continue;
        }
        if (flow->answered_at) ++held;
        flow->client->replay();
    }
    held_.store(held);
    round_timer_.expires_after(options_.replay_every);
    round_timer_.async_wait([this](asio::error_code ec) {
        if (!ec) round();
    });
}

}  // namespace ov::testing
