#include "client/host/pending_start.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace ov::client {

struct PendingStart::Outcome {
    std::mutex mutex;
    std::condition_variable settled;
    std::optional<Result<Registration>> registration;  // guarded by mutex
    bool stopped = false;                              // guarded by mutex
};

// Runs the registration and leaves its result, unless the start was stopped
// meanwhile: a registration nobody waits for is dropped, which closes its
// endpoint. A registration that fails by an exception fails the start with
// it; an abort finds the start stopped.
asio::awaitable<void> PendingStart::register_into(std::shared_ptr<Outcome> outcome, ServerInfo server,
                                                  std::string device_token, std::chrono::milliseconds limit) {
    std::optional<Result<Registration>> registration;
    try {
        // Made outside the co_await: GCC 12 may relocate its temporaries.
        auto registering = register_host(std::move(server), std::move(device_token), limit);
        registration.emplace(co_await std::move(registering));
    } catch (const std::exception& e) {
        registration.emplace(Error("engine task failed", Error(e.what())));
    }
    std::lock_guard lock(outcome->mutex);
    if (outcome->stopped) co_return;
    outcome->registration = std::move(registration);
    outcome->settled.notify_all();
}

PendingStart::PendingStart(ServerInfo server, std::string device_token, std::chrono::milliseconds limit)
    : outcome_(std::make_shared<Outcome>()),
      task_(TaskHandle::spawn("host registration",
                              register_into(outcome_, std::move(server), std::move(device_token), limit))) {}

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
