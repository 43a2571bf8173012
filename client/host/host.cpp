#include "client/host/host.hpp"

#include <sodium.h>

#include <chrono>
#include <optional>
#include <utility>

#include "client/host/admission.hpp"
#include "client/host/control_loop.hpp"
#include "client/host/delegate_call.hpp"
#include "client/host/pending_start.hpp"
#include "client/host/viewer_feed.hpp"
#include "client/lib/blocking_guard.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/runtime.hpp"
#include "client/lib/session_close.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::client {
namespace {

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

// How long a stop lets relayed sessions' last words reach the server: a quit
// never waits on the network for more than about a second.
constexpr std::chrono::milliseconds last_words_on_stop{500};

// Ends `run`: its viewer controls nothing from the moment this returns, and
// closing its endpoint ends every connection it has. A relayed session that
// just ended has its last words taken by the server first, unless they take
// longer than `last_words_on_stop`; a runtime thread never waits for them.
void end_run(Shared& run) {
    end_control(run);
    if (!Runtime::on_runtime_thread()) run.closing_streams->wait_for(last_words_on_stop);
    run.endpoint.close(session_close_code, std::string(host_stopped_reason));
}

// What a start that a stop ended returns.
CoreError stopped_error() {
    return CoreError::network(Error(std::string(host_stopped_reason)));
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
    const std::uint64_t stops_before = stops_begun();
    auto trust = make_trust(server, identity_secret, api_keys, std::move(issuer));
    sodium_memzero(identity_secret.data(), identity_secret.size());
    if (!trust.ok()) return trust.error();
    refuse_blocking_on_runtime("Host::start");

    close_run();
    std::shared_ptr<PendingStart> pending;
    {
        std::lock_guard lock(running_mutex_);
        // A stop since this start began ends it before it registers.
        if (stops_ != stops_before) return stopped_error();
        pending = std::make_shared<PendingStart>(std::move(server), std::move(device_token),
                                                 settings_.registration_answer_limit);
        starting_.push_back(pending);
    }
    std::optional<Result<Registration>> registered = pending->wait();
    if (!registered) return stopped_error();
    if (!registered->ok()) {
        forget_start(pending);
        return CoreError::network(registered->error());
    }
    Registration registration = std::move(**registered);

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
    bool stopped = false;
    {
        std::lock_guard lock(running_mutex_);
        // A stop took the start off the list while it registered.
        stopped = std::erase(starting_, pending) == 0;
        if (!stopped) {
            run->control_allowed = control_allowed_;
            displaced = std::exchange(running_, run);
        }
    }
    if (stopped) {
        end_run(*run);
        return stopped_error();
    }
    // A run that an overlapping start stored meanwhile is closed too.
    if (displaced) end_run(*displaced);
    return {};
}

void Host::stop() {
    std::vector<std::shared_ptr<PendingStart>> starts;
    {
        std::lock_guard lock(running_mutex_);
        ++stops_;
        starts = std::exchange(starting_, {});
    }
    for (const auto& start : starts) start->stop();
    close_run();
}

std::uint64_t Host::stops_begun() const {
    std::lock_guard lock(running_mutex_);
    return stops_;
}

void Host::close_run() {
    std::shared_ptr<Shared> run;
    {
        std::lock_guard lock(running_mutex_);
        run = std::exchange(running_, nullptr);
    }
    // Outside the lock: ending control waits for a call into the delegate,
    // which may use the host meanwhile.
    if (run) end_run(*run);
}

void Host::forget_start(const std::shared_ptr<PendingStart>& start) {
    std::lock_guard lock(running_mutex_);
    std::erase(starting_, start);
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
