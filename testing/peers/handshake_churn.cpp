#include "testing/peers/handshake_churn.hpp"

#include <asio/post.hpp>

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
    std::size_t answers_noted = 0;  // of the client's
    Clock::time_point redial_at;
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
        for (std::size_t i = 0; i < flows_.size(); ++i) {
            dial(*flows_[i]);
            // Their next dials are spread over the interval, not all in one round.
            flows_[i]->redial_at += options_.redial_every * i / flows_.size();
        }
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
    flow.answers_noted = 0;
    flow.redial_at = Clock::now() + options_.redial_every;
}

void HandshakeChurn::note_answers(Flow& flow, Clock::time_point now) {
    const std::size_t answers = flow.client->handshakes_held();
    answers_.insert(answers_.end(), answers - flow.answers_noted, now);
    flow.answers_noted = answers;
}

void HandshakeChurn::round() {
    const auto now = Clock::now();
    for (auto& flow : flows_) {
        note_answers(*flow, now);
        if (now >= flow->redial_at) {
            dial(*flow);
        } else {
            flow->client->replay();
        }
    }
    while (!answers_.empty() && now - answers_.front() >= options_.held_for) answers_.pop_front();
    held_.store(answers_.size());
    round_timer_.expires_after(options_.replay_every);
    round_timer_.async_wait([this](asio::error_code ec) {
        if (!ec) round();
    });
}

}  // namespace ov::testing
