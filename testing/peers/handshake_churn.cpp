#include "testing/peers/handshake_churn.hpp"

#include <asio/post.hpp>

#include <algorithm>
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
    std::shared_ptr<HalfOpenClient> client;  // none before the first dial
    std::size_t answers_noted = 0;           // of the client's
    Clock::time_point redial_at;
};

HandshakeChurn::HandshakeChurn(const asio::ip::udp::endpoint& server, std::string_view alpn, Options options)
    : server_(server), options_(options), round_timer_(io_), redial_timer_(io_) {
    if (options_.addresses == 0 || options_.addresses > 256) {
        throw std::invalid_argument("handshake churn: 1 to 256 addresses");
    }
    auto config = proto::client_config(proto::Fingerprint{}, proto::alpn_bytes(alpn));
    if (!config.ok()) throw std::runtime_error("handshake churn: " + config.error().text());
    config_ = std::move(*config);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < options_.flows; ++i) {
        flows_.push_back(std::make_unique<Flow>(churn_address(i % options_.addresses)));
        // The first dials are spread over the interval, and so are all after them.
        flows_.back()->redial_at = start + options_.redial_every * i / options_.flows;
    }
    asio::post(io_, [this] {
        redial_next();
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

bool HandshakeChurn::wait_until_held(std::size_t count, std::chrono::milliseconds patience) const {
    std::size_t best = handshakes_held();
    auto give_up_at = Clock::now() + patience;
    while (best < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::size_t held = handshakes_held();
        const auto now = Clock::now();
        if (held > best) {
            best = held;
            give_up_at = now + patience;
        } else if (now >= give_up_at) {
            return false;
        }
    }
    return true;
}

void HandshakeChurn::round() {
    const auto now = Clock::now();
    for (auto& flow : flows_) {
        if (!flow->client) continue;
        note_answers(*flow);
        flow->client->replay();
    }
    std::erase_if(answers_, [&](Clock::time_point read_at) { return now - read_at >= options_.held_for; });
    held_.store(answers_.size());
    round_timer_.expires_after(std::max<Clock::duration>(options_.replay_every, Clock::now() - now));
    round_timer_.async_wait([this](asio::error_code ec) {
        if (!ec) round();
    });
}

void HandshakeChurn::redial_next() {
    const auto longest_due = std::ranges::min_element(
        flows_, [](const auto& a, const auto& b) { return a->redial_at < b->redial_at; });
    Flow& flow = **longest_due;
    const auto start = Clock::now();
    if (flow.redial_at <= start) {
        dial(flow);
        // Dials take at most half the time, so that the rounds, the
        // answers and whatever else shares the machine keep their share.
        redial_timer_.expires_after(Clock::now() - start);
    } else {
        redial_timer_.expires_at(flow.redial_at);
    }
    redial_timer_.async_wait([this](asio::error_code ec) {
        if (!ec) redial_next();
    });
}

void HandshakeChurn::dial(Flow& flow) {
    if (flow.client) {
        flow.client->release();
        note_answers(flow);
    }
    flow.client = std::make_shared<HalfOpenClient>(io_.get_executor(), flow.address);
    flow.client->start(server_, *config_);
    flow.answers_noted = 0;
    flow.redial_at = Clock::now() + options_.redial_every;
}

void HandshakeChurn::note_answers(Flow& flow) {
    const auto& answered_at = flow.client->answered_at();
    answers_.insert(answers_.end(), answered_at.begin() + static_cast<std::ptrdiff_t>(flow.answers_noted),
                    answered_at.end());
    flow.answers_noted = answered_at.size();
}

}  // namespace ov::testing
