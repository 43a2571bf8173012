// The host service's parts end with it, although the engine may still hold
// the service's bridge: the engine lets it go on one of its own threads, as
// late as the process's exit, when an X connection can no longer be closed.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "bindings/records.hpp"
#include "kit/queue/serial_queue.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/app/host/host_test_environment.hpp"
#include "tests/app/host/x_pointer.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;

std::pair<int, int> shutdownPointer() {
    return pointerPosition(testXDisplay());
}

// What the test learns of the encoder below.
struct EncoderWatch {
    // Fulfilled once a keyframe request holds the pipeline on the encoder's own thread.
    std::promise<void> holding;
    std::mutex mutex;
    bool destroyed = false;
    std::thread::id destroyedOn;
};

// An encoder that hands every frame straight back on a thread of its own,
// as the kit's encoder does, and keeps that contract of it: destroyed on
// that thread, it ends the process. Its first keyframe request, which the
// engine makes on that thread when it drops a frame, takes a moment there.
class EchoingEncoder final : public kit::FrameEncoder {
public:
    explicit EchoingEncoder(std::shared_ptr<EncoderWatch> watch) : watch_(std::move(watch)) {}
    ~EchoingEncoder() override {
        if (output_.isCurrent()) {
            std::fputs("echoing encoder destroyed on its own output thread\n", stderr);
            std::abort();
        }
        std::lock_guard lock(watch_->mutex);
        watch_->destroyed = true;
        watch_->destroyedOn = std::this_thread::get_id();
    }
    void setOnFrame(std::function<void(const kit::EncodedFrame&)> onFrame) override {
        std::lock_guard lock(mutex_);
        onFrame_ = std::move(onFrame);
    }
    void setOnError(std::function<void(const kit::VideoCodecError&)>) override {}
    void encode(const kit::CapturedFrame&) override {
        output_.async([this] {
            std::function<void(const kit::EncodedFrame&)> onFrame;
            {
                std::lock_guard lock(mutex_);
                onFrame = onFrame_;
            }
            if (onFrame) onFrame(kit::EncodedFrame());
        });
    }
    int framesInFlight() const override { return 0; }
    void requestKeyframe() override {
        if (!output_.isCurrent() || held_) return;
        held_ = true;
        watch_->holding.set_value();
        std::this_thread::sleep_for(300ms);
    }
    void setBitrate(std::int64_t) override {}
    bool lowLatency() const override { return true; }
    bool hardwareAccelerated() const override { return false; }

private:
    const std::shared_ptr<EncoderWatch> watch_;
    std::mutex mutex_;
    std::function<void(const kit::EncodedFrame&)> onFrame_;
    bool held_ = false;                           // on the output thread only
    kit::SerialQueue output_{"echoing encoder"};  // last: stopped before what it uses goes
};

TEST(HostShutdown, InputTheEngineStillDeliversAfterTheServiceIsGoneIsNotPosted) {
    LocalServices local;
    HostRig rig{true};
    rig.host().start(local.client(), local.registerDevice(QStringLiteral("Mac de Ana")));
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    // The engine host's own reference to the bridge, kept past the service.
    const std::shared_ptr<bindings::HostDelegate> bridge = rig.fake().delegate;

    bridge->onInput(bindings::InputEvent::mouseMove(0.5f, 0.25f));
    ASSERT_TRUE(eventually([] {
        const auto [x, y] = shutdownPointer();
        return std::abs(x - 640) <= 1 && std::abs(y - 180) <= 1;
    }));
    const auto before = shutdownPointer();

    rig.service.reset();
    bridge->onInput(bindings::InputEvent::mouseMove(0.0f, 0.0f));
    // Time enough for a posted move to reach the server.
    QTest::qWait(300);
    EXPECT_EQ(shutdownPointer(), before);
}

}  // namespace
}  // namespace ov::app::testing

namespace ov::app::testing {
namespace {

TEST(HostShutdown, AServiceDestroyedWhileCapturingEndsItsEncoderOnItsOwnThread) {
    LocalServices local;
    HostRig rig{true};
    const auto watch = std::make_shared<EncoderWatch>();
    rig.makeEncoder = [watch](const kit::EncoderSettings&) {
        return std::make_unique<EchoingEncoder>(watch);
    };
    rig.remake();
    rig.host().start(local.client(), local.registerDevice(QStringLiteral("Mac de Ana")));
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    rig.fake().dropsFrames = true;
    rig.engine().onIncoming("s1", "ana", true);
    HostRig::deliver();
    rig.engine().onViewerConnected("s1", true, "123 456", {bindings::VideoCodec::h264});
    HostRig::deliver();
    ASSERT_EQ(watch->holding.get_future().wait_for(10s), std::future_status::ready);

    // Destroyed without stop(), while the keyframe request holds the
    // pipeline on the encoder's thread.
    rig.service.reset();
    std::lock_guard lock(watch->mutex);
    EXPECT_TRUE(watch->destroyed);
    EXPECT_EQ(watch->destroyedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace ov::app::testing
