#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace ov::client {

// The relayed streams of a run whose session is over and whose last words
// the server has not yet taken: a stop lets them go out, for a short while,
// before it closes the connection they travel on. Safe to use from any
// thread.
class ClosingStreams {
public:
    class Hold;

    // Counts one more stream until the hold is dropped.
    static Hold hold(std::shared_ptr<ClosingStreams> streams);

    // Waits until no stream is held, at most `limit`.
    void wait_for(std::chrono::milliseconds limit);

private:
    void release();

    std::mutex mutex_;
    std::condition_variable released_;
    std::size_t held_ = 0;  // guarded by mutex_
};

// One stream counted while it lives; movable, released once.
class ClosingStreams::Hold {
public:
    Hold(Hold&&) noexcept = default;
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
        if (streams_) streams_->release();
    }

private:
    friend class ClosingStreams;
    explicit Hold(std::shared_ptr<ClosingStreams> streams) : streams_(std::move(streams)) {}

    std::shared_ptr<ClosingStreams> streams_;
};

}  // namespace ov::client
