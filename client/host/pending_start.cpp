#include "client/host/pending_start.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace ov::client {

struct PendingStart::Outcome {
    std::mutex mutex;
    std::condition_variable settled;
    std::optional<Result<Registration>> registration;  // guarded by mutex
    bool stopped = false;                              // guarded by mutex
};

namespace {

// Runs the registration and leaves its result, unless the start was stopped
// meanwhile: a registration nobody waits for is dropped, which closes its
// endpoint.
asio::awaitable<void> registering(std::shared_ptr<PendingStart::Outcome> outcome, ServerInfo server,
                                  std::string device_token, std::chrono::milliseconds limit) {
    auto registration = co_await register_host(std::move(server), std::move(device_token), limit);
    std::lock_guard lock(outcome->mutex);
    if (outcome->stopped) co_return;
    outcome->registration.emplace(std::move(registration));
    outcome->settled.notify_all();
}

}  // namespace

PendingStart::PendingStart(ServerInfo server, std::string device_token, std::chrono::milliseconds limit)
    : outcome_(std::make_shared<Outcome>()),
      task_(TaskHandle::spawn("host registration",
                              registering(outcome_, std::move(server), std::move(device_token), limit))) {}

std::optional<Result<Registration>> PendingStart::wait() {
    std::unique_lock lock(outcome_->mutex);
    outcome_->settled.wait(lock, [&] { return outcome_->registration || outcome_->stopped; });
    if (outcome_->stopped) return std::nullopt;
    return std::move(outcome_->registration);
}

void PendingStart::stop() {
    {
        std::lock_guard lock(outcome_->mutex);
        if (outcome_->registration) return;
        outcome_->stopped = true;
        outcome_->settled.notify_all();
    }
    task_.abort();
}

}  // namespace ov::client
