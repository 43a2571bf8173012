#include "client/host/host.hpp"

#include <sodium.h>

#include <optional>
#include <utility>

#include "client/host/admission.hpp"
#include "client/host/control_loop.hpp"
#include "client/host/delegate_call.hpp"
#include "client/host/registration.hpp"
#include "client/host/viewer_feed.hpp"
#include "client/lib/blocking_guard.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/runtime.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::client {
namespace {

constexpr std::string_view stop_reason = "host stopped";

// The start's argument checks, in their order: the server fingerprint text,
// the identity secret, each signing key, then the key list's emptiness.
Result<Trust, CoreError> make_trust(const ServerInfo& server, std::span<const std::uint8_t> identity_secret,
                                    const std::vector<std::vector<std::uint8_t>>& api_keys,
                                    std::string issuer) {
    if (auto fingerprint = proto::parse_fingerprint(server.cert_sha256); !fingerprint.ok()) {
        return CoreError::invalid_argument(fingerprint.error().text());
    }
    auto secret = key32(identity_secret, "identity_secret");
    if (!secret.ok()) return secret.error();
    Trust trust;
    trust.identity_secret = proto::SecretKey(std::span<const std::uint8_t, 32>(*secret));
    sodium_memzero(secret->data(), secret->size());
    for (const auto& key : api_keys) {
        auto checked = key32(key, "api_keys");
        if (!checked.ok()) return checked.error();
        trust.api_keys.push_back(*checked);
    }
    if (trust.api_keys.empty()) return CoreError::invalid_argument("faltan las claves de la API");
    trust.issuer = std::move(issuer);
    trust.identity_public = proto::public_key(trust.identity_secret);
    return trust;
}

// The registration as a task result; Asio passes a spawned task's result
// through a default-constructed value.
asio::awaitable<std::optional<Result<Registration>>> registration_task(
    ServerInfo server, std::string device_token, std::chrono::milliseconds answer_limit) {
    co_return co_await register_host(std::move(server), std::move(device_token), answer_limit);
}

// Ends `run`: its viewer controls nothing from the moment this returns, and
// closing its endpoint ends every connection it has.
void close_run(Shared& run) {
    end_control(run);
    run.endpoint.close(0, std::string(stop_reason));
}

}  // namespace

Host::Host(std::shared_ptr<HostDelegate> delegate, HostSettings settings, PeerLimits peers)
    : delegate_(std::move(delegate)), settings_(settings), peers_(peers) {}

Host::~Host() {
    stop();
}

Result<void, CoreError> Host::start(ServerInfo server, std::string device_token,
                                    std::vector<std::uint8_t> identity_secret,
                                    std::vector<std::vector<std::uint8_t>> api_keys, std::string issuer) {
    auto trust = make_trust(server, identity_secret, api_keys, std::move(issuer));
    sodium_memzero(identity_secret.data(), identity_secret.size());
    if (!trust.ok()) return trust.error();
    refuse_blocking_on_runtime("Host::start");

    stop();
    auto outcome = Runtime::get().block_on(
        registration_task(std::move(server), std::move(device_token), settings_.registration_answer_limit));
    if (!outcome.ok()) return CoreError::network(outcome.error());
    Result<Registration>& registered = **outcome;
    if (!registered.ok()) return CoreError::network(registered.error());
    Registration registration = std::move(*registered);

    call_delegate("on_registered", [&] { delegate_->on_registered(registration.remote_id); });
    // A writer that is already gone shows up in the control loop.
    (void)registration.link.sender.push_blocking(proto::to_server::Ready{});

    auto run = std::make_shared<Shared>(
        delegate_, std::move(registration.endpoint), registration.link.connection,
        std::move(registration.link.sender), std::move(registration.local_addrs), std::move(*trust),
        std::move(registration.remote_id), registration.fingerprint, true, peers_.hello_limit);
    spawn_control_loop(run, std::move(registration.link.recv));
    spawn_peer_accept_loop(run, peers_);

    std::shared_ptr<Shared> displaced;
    {
        std::lock_guard lock(running_mutex_);
        run->control_allowed = control_allowed_;
        displaced = std::exchange(running_, std::move(run));
    }
    // A run that an overlapping start stored meanwhile is closed too.
    if (displaced) close_run(*displaced);
    return {};
}

void Host::stop() {
    std::shared_ptr<Shared> run;
    {
        std::lock_guard lock(running_mutex_);
        run = std::exchange(running_, nullptr);
    }
    // Outside the lock: ending control waits for a call into the delegate,
    // which may use the host meanwhile.
    if (run) close_run(*run);
}

std::shared_ptr<Shared> Host::current() const {
    std::lock_guard lock(running_mutex_);
    return running_;
}

bool Host::has_viewer() const {
    auto run = current();
    if (!run) return false;
    std::lock_guard lock(run->viewer_mutex);
    return run->viewer.has_value();
}

void Host::accept(std::string session_id) {
    if (auto run = current())
        Runtime::get().spawn("accept session", accept_session(run, std::move(session_id)));
}

void Host::reject(std::string session_id, std::string reason) {
    if (auto run = current()) reject_session(*run, session_id, std::move(reason));
}

void Host::set_control_allowed(bool allowed) {
    std::shared_ptr<Shared> run;
    {
        std::lock_guard lock(running_mutex_);
        control_allowed_ = allowed;
        run = running_;
    }
    if (run) client::set_control_allowed(*run, allowed);
}

}  // namespace ov::client
