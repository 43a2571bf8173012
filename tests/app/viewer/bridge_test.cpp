// The event bridge's own roads: the keyframe limiter and frames that reach
// the decoder without the main thread.
#include <future>
#include <thread>

#include "bindings/kit_conversions.hpp"
#include "tests/app/viewer/session_rig.hpp"
#include "tests/kit/support/encoded_clip.hpp"

namespace ov::app::testing {
namespace {

// Members are initialised in the order they are declared, so the clock and receiver must stay
// above the bridge that is created from them.
class Bridge : public ::testing::Test {
protected:
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<kit::RemoteReceiver> receiver = std::make_shared<kit::RemoteReceiver>();
    std::shared_ptr<FakeViewer> viewer = std::make_shared<FakeViewer>();
    std::shared_ptr<ViewerEvents> bridge = ViewerEvents::create(nullptr, receiver, clock);
};

// The requests fall at 0, 300, 1200, 2200 and 2201 ms, and those at 0, 1200 and 2201 pass. A
// refused request does not restart the wait: otherwise the one at 1200, only 900 ms after the
// refusal at 300, would be refused too.
TEST_F(Bridge, AtMostOneKeyframeRequestASecondReachesTheEngine) {
    bridge->attach(viewer);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 1) << "the first request passes at once";
    clock->advance(300ms);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 1);
    clock->advance(900ms);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 2);
    clock->advance(1000ms);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 2) << "exactly a second after the last is too soon";
    clock->advance(1ms);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 3);
}

// The request at 0 ms reaches nobody but still starts the second, so the one at 500 is refused and
// the one at 1001 passes.
TEST_F(Bridge, ARequestWithoutAViewerStillCounts) {
    bridge->askKeyframe();
    clock->advance(500ms);
    bridge->attach(viewer);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 0);
    clock->advance(501ms);
    bridge->askKeyframe();
    EXPECT_EQ(viewer->keyframeRequests, 1);
}

TEST_F(Bridge, AViewerThatWentAwayIsNotCalled) {
    bridge->attach(viewer);
    std::weak_ptr<FakeViewer> watch = viewer;
    // Drops the last strong reference, so the request below has to cope with an expired viewer.
    viewer.reset();
    EXPECT_TRUE(watch.expired()) << "the bridge holds its viewer weakly";
    bridge->askKeyframe();
}

TEST_F(Bridge, AnUndecodableFrameAsksTheEngineForAKeyframe) {
    bridge->attach(viewer);
    const auto clip = kit::testing::encodeClip(kit::VideoCodec::h264, 64, 64, 2);
    std::promise<void> decoded;
    // Only the keyframe can be decoded, so the promise is set once; a second set_value would
    // throw.
    receiver->setOnDecoded([&](const kit::DecodedFrame&) { decoded.set_value(); });
    // A delta frame first: the decoder waits for a keyframe and says so. The
    // keyframe after it shows when the delta frame has been handled.
    bridge->onFrame(bindings::videoFrame(clip[1].encoded));
    bridge->onFrame(bindings::videoFrame(clip[0].encoded));
    ASSERT_EQ(decoded.get_future().wait_for(60s), std::future_status::ready);
    receiver->reset();
    EXPECT_EQ(viewer->keyframeRequests, 1);
}

class BridgeInASession : public SessionRig {};

TEST_F(BridgeInASession, FramesAreDecodedAndShownWithoutTheMainThread) {
    makeSession();
    start();
    const auto clip = kit::testing::encodeClip(kit::VideoCodec::h264, 320, 240, 3);
    std::thread engineThread([&] {
        // The frames go in on this thread, as the engine would deliver them, and no event loop
        // runs before the size is checked.
        for (const auto& frame : clip) delegates.back()->onFrame(bindings::videoFrame(frame.encoded));
    });
    engineThread.join();
    // Waits for the decoder only: the main thread's events stay unprocessed.
    for (int i = 0; i < 6000 && session->sink().videoSize().isEmpty(); ++i) std::this_thread::sleep_for(10ms);
    session->receiver().reset();
    EXPECT_EQ(session->sink().videoSize(), QSize(320, 240));
    // The clip starts with its keyframe, so the decoder has nothing to ask for.
    EXPECT_EQ(engine().keyframeRequests, 0);
}

TEST_F(BridgeInASession, ReportsFromAnEngineThreadAreAppliedOnTheMainThread) {
    makeSession();
    start();
    std::thread engineThread([&] {
        delegates.back()->onConnected(false, "121 212");
        delegates.back()->onRtt(33);
    });
    engineThread.join();
    // Both reports have returned by now, yet the state is unchanged until waitUntil lets the main
    // thread process its events.
    EXPECT_TRUE(session->state().isConnecting()) << "nothing is applied on the engine's thread";
    // The round-trip time was reported last, so once it shows, the connection before it has been
    // applied as well.
    ASSERT_TRUE(waitUntil([&] { return session->rttMs() == 33; }));
    EXPECT_EQ(session->state(), ViewerSession::State::connected(false));
}

}  // namespace
}  // namespace ov::app::testing
