#pragma once

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/host/session_loop.hpp"
#include "client/host/share_link.hpp"
#include "client/lib/runtime.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/messages/codec.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client::testing {

// A session loop on the engine's runtime, on a strand of its own as the
// runtime runs each session's task, whose reader is the test: it seals
// the viewer's messages and hands them over as the reader would. The loop's
// control queue (`link`) is the test's as well; nothing takes from it unless
// the test does.
class FedSessionLoop {
public:
    using Clock = std::chrono::steady_clock;

    FedSessionLoop() = default;
    // Ends a loop the test left running.
    ~FedSessionLoop() {
        if (reason_.valid()) (void)end();
    }
    FedSessionLoop(const FedSessionLoop&) = delete;
    FedSessionLoop& operator=(const FedSessionLoop&) = delete;

    // Starts the loop; `run` and its delegate may be set up before.
    void start() {
        share::ShareWorker share(
            share_context(run.shared, link.channel, link.sender, link.sender, true, nullptr));
        auto frames = make_bounded_queue<ViewerFrame>(1);
        frames_ = std::move(frames.first);
        SessionLoopInputs inputs{run.shared,
                                 "s-1",
                                 true,
                                 link.channel,
                                 std::move(*link.ends),
                                 link.sender,
                                 std::move(frames.second),
                                 proto::Opener(key_),
                                 std::move(share)};
        reason_ = asio::co_spawn(asio::make_strand(Runtime::get().executor()),
                                 run_session_loop(std::move(inputs)), asio::use_future);
    }

    // Hands the loop one message, waiting while it has not taken the one
    // before; false once the loop has gone.
    bool send(const proto::ViewerToHost& message) { return frames_.push_blocking(seal(message)); }

    // Hands the loop one message; false once it has taken nothing for
    // `limit`, as a host whose viewer reads nothing stops taking more.
    bool send_within(const proto::ViewerToHost& message, Clock::duration limit) {
        const auto give_up = Clock::now() + limit;
        const ViewerFrame frame = seal(message);
        while (frames_.try_push(ViewerFrame(frame)) != PushResult::pushed) {
            if (Clock::now() >= give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Lets the writer's place go and ends the session; gives its reason.
    std::string end() {
        link.to_viewer.reset();
        link.channel->request_end({"end of test", false});
        if (reason_.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return "the loop did not end";
        return reason_.get();
    }

    // The reason the loop ended with, once it ends within `limit`.
    std::optional<std::string> reason_within(Clock::duration limit) {
        if (reason_.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return reason_.get();
    }

    RunState run;
    TestChannel link{make_control_queue()};

private:
    ViewerFrame seal(const proto::ViewerToHost& message) {
        std::vector<std::uint8_t> body = proto::encode(message);
        EXPECT_TRUE(sealer_.seal_in_place(body, 0).ok());
        return proto::FrameBody(std::move(body));
    }

    proto::SecretKey key_ = proto::generate_secret();
    proto::Sealer sealer_{key_};
    QueueSender<ViewerFrame> frames_;
    std::future<std::string> reason_;
};

}  // namespace ov::client::testing
