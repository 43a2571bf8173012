/*
 * Plays the engine's side of the callback tables: it calls the slots with a handle, argument
 * buffers, an out slot and a status, and checks what reaches the delegate. Lowering a delegate
 * gives the handle that a slot later looks up, and the table's free function ends that handle's
 * life. The recording delegates log method names and arguments, which the tests compare with what
 * they passed in. Failures come back as code 2 with a text in the status, and a buffer returned
 * through an out slot is taken back by the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bindings/callback_tables.hpp"
#include "bindings/delegate_converters.hpp"
#include "tests/bindings/recording_delegates.hpp"
#include "tests/bindings/with_fake_engine.hpp"

namespace ov::bindings::testing {
namespace {

const HostDelegateVTable& hostTable = hostDelegateCallbacks;
const ViewerDelegateVTable& viewerTable = viewerDelegateCallbacks;

class Callbacks : public WithFakeEngine {
protected:
    ByteBuffer text(const std::string& value) { return fake.makeBuffer(Bytes(value.begin(), value.end())); }
    ByteBuffer buffer(const Bytes& bytes) { return fake.makeBuffer(bytes); }
    // Takes the error buffer out of the status, so call it once for each failure.
    std::string errorText(CallStatus& status) {
        const Bytes bytes = fake.take(status.errorBuf);
        return {bytes.begin(), bytes.end()};
    }

    std::shared_ptr<RecordingHostDelegate> host = std::make_shared<RecordingHostDelegate>();
    std::shared_ptr<RecordingViewerDelegate> viewer = std::make_shared<RecordingViewerDelegate>();
    // Members are initialized in declaration order, so the delegates must stay declared above the
    // handles made from them. The fixture keeps its own reference to each delegate and can read
    // the recorded calls whatever happens to the handle.
    std::uint64_t hostHandle = HostDelegateConverter::lower(host);
    std::uint64_t viewerHandle = ViewerDelegateConverter::lower(viewer);
    std::int8_t out = 0;
    // Shared by the calls that should succeed, and checked once in TearDown. A test that provokes
    // a failure uses a status of its own.
    CallStatus status{};

    // The handles go before the base class tears down, while the fixture is still whole.
    void TearDown() override {
        hostTable.free(hostHandle);
        viewerTable.free(viewerHandle);
        EXPECT_EQ(status.code, 0);
        WithFakeEngine::TearDown();
    }
};

std::vector<std::string> methods(const CallRecorder& recorder) {
    std::vector<std::string> names;
    for (const auto& call : recorder.calls()) names.push_back(call.method);
    return names;
}

TEST_F(Callbacks, EveryHostSlotReachesItsMethodWithItsArguments) {
    const std::uint64_t h = hostHandle;
    ByteBuffer folder{};
    hostTable.on_registered(h, text("123456789"), &out, &status);
    hostTable.on_incoming(h, text("s1"), text("u"), 2, &out, &status);
    // The codec list is a count of 2 followed by the indices 1 and 2, which are hevc and h264.
    hostTable.on_viewer_connected(h, text("s1"), 1, text("123 456"),
                                  buffer({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}), &out, &status);
    hostTable.on_viewer_disconnected(h, text("s1"), text("bye"), &out, &status);
    hostTable.on_keyframe_requested(h, &out, &status);
    hostTable.on_error(h, text("e"), &out, &status);
    hostTable.on_disconnected(h, text("d"), &out, &status);
    // Event index 4 is a key, followed by the two-byte code 4 and a pressed byte of 1.
    hostTable.on_input(h, buffer({0, 0, 0, 4, 0, 4, 1}), &out, &status);
    hostTable.on_clipboard(h, text("adi\xC3\xB3s"), &out, &status);
    hostTable.on_select_display(h, 7, &out, &status);
    hostTable.can_change_resolution(h, &out, &status);
    hostTable.on_set_resolution(h, 800, 600, &out, &status);
    hostTable.incoming_files_folder(h, &folder, &status);
    // The returned buffer belongs to the caller. Its content is checked in another test, so here
    // it is only taken back.
    fake.take(folder);
    hostTable.on_files_received(h, text("/f"), buffer({0, 0, 0, 1, 0, 0, 0, 1, 'a'}), &out, &status);
    hostTable.shared_files_root(h, &folder, &status);
    fake.take(folder);
    hostTable.on_files_downloaded(h, buffer({0, 0, 0, 0}), &out, &status);
    hostTable.audio_allowed(h, &out, &status);
    hostTable.on_audio_sending(h, 0, &out, &status);

    // Comparing the whole list in order also catches two slots of the same signature wired to each
    // other's methods, such as can_change_resolution and audio_allowed.
    EXPECT_EQ(methods(*host), (std::vector<std::string>{
                                  "onRegistered", "onIncoming", "onViewerConnected", "onViewerDisconnected",
                                  "onKeyframeRequested", "onError", "onDisconnected", "onInput",
                                  "onClipboard", "onSelectDisplay", "canChangeResolution", "onSetResolution",
                                  "incomingFilesFolder", "onFilesReceived", "sharedFilesRoot",
                                  "onFilesDownloaded", "audioAllowed", "onAudioSending"}));
    // The indices follow the order of the slot calls above, counted from 0: 7 is on_input and 13
    // is on_files_received.
    const auto calls = host->calls();
    EXPECT_EQ(calls[0].argument<std::string>(0), "123456789");
    // A Bool byte of 2 is true.
    EXPECT_TRUE(calls[1].argument<bool>(2));
    EXPECT_EQ(calls[2].argument<std::string>(2), "123 456");
    EXPECT_EQ(calls[2].argument<std::vector<VideoCodec>>(3),
              (std::vector{VideoCodec::hevc, VideoCodec::h264}));
    EXPECT_EQ(calls[7].argument<InputEvent>(0), InputEvent::key(4, true));
    EXPECT_EQ(calls[8].argument<std::string>(0), "adi\xC3\xB3s");
    EXPECT_EQ(calls[9].argument<std::uint32_t>(0), 7u);
    EXPECT_EQ(calls[11].argument<std::uint32_t>(1), 600u);
    EXPECT_EQ(calls[13].argument<std::vector<std::string>>(1), std::vector<std::string>{"a"});
    EXPECT_FALSE(calls[17].argument<bool>(0));
}

TEST_F(Callbacks, EveryViewerSlotReachesItsMethodWithItsArguments) {
    const std::uint64_t h = viewerHandle;
    // In order: the eight-byte number 8, a key byte of 0, codec index 1, width 1, height 2, two
    // empty lists of four zero bytes each, and the eight-byte number 3. That makes 37 bytes.
    const Bytes frame{0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                      0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    viewerTable.on_status(h, text("Conectando"), &out, &status);
    viewerTable.on_connected(h, 0, text("123 456"), &out, &status);
    viewerTable.on_frame(h, buffer(frame), &out, &status);
    viewerTable.on_rtt(h, 12.345678901234, &out, &status);
    viewerTable.on_closed(h, text(""), &out, &status);
    // One display: index 3, a name of length 1 holding 'A', then 1 by 2. The 3 after the buffer is
    // a separate plain argument.
    viewerTable.on_displays(h, buffer({0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 'A', 0, 0, 0, 1, 0, 0, 0, 2}), 3,
                            &out, &status);
    viewerTable.on_control_allowed(h, 1, &out, &status);
    viewerTable.on_clipboard(h, text("c"), &out, &status);
    // The four numbers differ so that swapped arguments can be told apart. The name is argument 0,
    // which puts the last number at argument 4.
    viewerTable.on_files_progress(h, text("n"), 1, 2, 3, 4, &out, &status);
    viewerTable.on_files_finished(h, 1, 2, buffer({1, 0, 0, 0, 1, 'x'}), &out, &status);
    // The two kinds of nothing differ in size: an empty list is a four-byte count of 0, an absent
    // optional text is a single 0 byte.
    viewerTable.on_dir_listing(h, 9, text("/"), buffer({0, 0, 0, 0}), buffer({0}), &out, &status);
    viewerTable.on_download_progress(h, text("n"), 1, 2, 5, 6, &out, &status);
    viewerTable.on_download_finished(h, 1, 1, text("/down"), buffer({0}), &out, &status);
    viewerTable.on_audio(h, 0, buffer({1, 0, 0, 0, 2, 'n', 'o'}), &out, &status);

    EXPECT_EQ(methods(*viewer), (std::vector<std::string>{
                                    "onStatus", "onConnected", "onFrame", "onRtt", "onClosed", "onDisplays",
                                    "onControlAllowed", "onClipboard", "onFilesProgress", "onFilesFinished",
                                    "onDirListing", "onDownloadProgress", "onDownloadFinished", "onAudio"}));
    const auto calls = viewer->calls();
    EXPECT_EQ(calls[2].argument<VideoFrame>(0), (VideoFrame{8, false, VideoCodec::hevc, 1, 2, {}, {}, 3}));
    // Compared exactly: a value with this many digits would not survive a detour through float.
    EXPECT_EQ(calls[3].argument<double>(0), 12.345678901234);
    EXPECT_EQ(calls[5].argument<std::vector<DisplayInfo>>(0), (std::vector{DisplayInfo{3, "A", 1, 2}}));
    EXPECT_EQ(calls[8].argument<std::uint64_t>(4), 4u);
    EXPECT_EQ(calls[9].argument<std::optional<std::string>>(2), "x");
    EXPECT_EQ(calls[10].argument<std::uint32_t>(0), 9u);
    EXPECT_EQ(calls[10].argument<std::optional<std::string>>(3), std::nullopt);
    EXPECT_EQ(calls[12].argument<std::string>(2), "/down");
    EXPECT_EQ(calls[13].argument<std::optional<std::string>>(1), "no");
}

TEST_F(Callbacks, QuestionsAnswerThroughTheOutSlot) {
    for (const bool answer : {true, false}) {
        host->answer = answer;
        // 7 is neither answer, so a slot that forgot to write would be noticed. It is set again
        // before the second question for the same reason.
        out = 7;
        hostTable.can_change_resolution(hostHandle, &out, &status);
        EXPECT_EQ(out, answer ? 1 : 0);
        out = 7;
        hostTable.audio_allowed(hostHandle, &out, &status);
        EXPECT_EQ(out, answer ? 1 : 0);
    }
    ByteBuffer folder{};
    hostTable.incoming_files_folder(hostHandle, &folder, &status);
    // The delegate has no folder yet, so the answer is the lone tag 0 of an absent text.
    EXPECT_EQ(fake.take(folder), Bytes{0});
    host->folder = "/home/ana/Descargas";
    hostTable.shared_files_root(hostHandle, &folder, &status);
    const std::string path = "/home/ana/Descargas";
    // Tag 1, then the length in four bytes. The path has 19 bytes, so the last length byte holds
    // it all.
    Bytes expected{1, 0, 0, 0, static_cast<std::uint8_t>(path.size())};
    expected.insert(expected.end(), path.begin(), path.end());
    EXPECT_EQ(fake.take(folder), expected);
}

TEST_F(Callbacks, AFreedHandleReachesNoDelegateAndTouchesNoOutSlot) {
    const auto gone = std::make_shared<RecordingHostDelegate>();
    const std::uint64_t handle = HostDelegateConverter::lower(gone);
    hostTable.free(handle);
    // Serves as a marker that must still be there after the failed call.
    out = 7;
    CallStatus stale{};
    hostTable.on_input(handle, buffer({0, 0, 0, 4, 0, 4, 1}), &out, &stale);
    EXPECT_EQ(stale.code, 2);
    // For a bridge error the text is the name of its case.
    EXPECT_EQ(errorText(stale), "unexpectedStaleHandle");
    EXPECT_EQ(out, 7);
    // The marker values must survive as well: on failure the slot is not even cleared, so the
    // caller can't take it for an answer.
    ByteBuffer slot{1, 2, nullptr};
    hostTable.shared_files_root(handle, &slot, &stale);
    EXPECT_EQ(errorText(stale), "unexpectedStaleHandle");
    EXPECT_EQ(slot.len, 2u);
    EXPECT_TRUE(gone->calls().empty());
}

TEST_F(Callbacks, ArgumentsThatDoNotReadFailTheCallAndAreStillFreed) {
    CallStatus failed{};
    // The list announces one text of 9 bytes and then ends.
    hostTable.on_files_received(hostHandle, text("/f"), buffer({0, 0, 0, 1, 0, 0, 0, 9}), &out, &failed);
    EXPECT_EQ(failed.code, 2);
    EXPECT_EQ(errorText(failed), "bufferOverflow");
    failed = {};
    // One codec with index 3, which is past the last known index, 2. The other arguments are fine.
    hostTable.on_viewer_connected(hostHandle, text("s"), 1, text("c"), buffer({0, 0, 0, 1, 0, 0, 0, 3}), &out,
                                  &failed);
    EXPECT_EQ(errorText(failed), "unexpectedEnumCase");
    failed = {};
    // Tag 0 already completes an absent text, so the 1 behind it is left over.
    viewerTable.on_audio(viewerHandle, 1, buffer({0, 1}), &out, &failed);
    EXPECT_EQ(errorText(failed), "incompleteData");
    failed = {};
    // Only the last argument is bad: an optional's tag must be 0 or 1.
    viewerTable.on_dir_listing(viewerHandle, 1, text("/"), buffer({0, 0, 0, 0}), buffer({2}), &out, &failed);
    EXPECT_EQ(errorText(failed), "unexpectedOptionalTag");
    // Neither delegate saw a call, since arguments are read before the method is entered. A
    // delegate never gets part of them.
    EXPECT_TRUE(host->calls().empty());
    EXPECT_TRUE(viewer->calls().empty());
}

class ThrowingViewer : public RecordingViewerDelegate {
public:
    void onClipboard(std::string) override { throw std::runtime_error("sin portapapeles"); }
};

TEST_F(Callbacks, ADelegateThatThrowsFailsTheCallWithoutLettingTheExceptionOut) {
    // Nothing here holds on to the delegate but the handle. The fixture's own viewer stays out of
    // this test.
    const std::uint64_t handle = ViewerDelegateConverter::lower(std::make_shared<ThrowingViewer>());
    CallStatus failed{};
    viewerTable.on_clipboard(handle, text("x"), &out, &failed);
    EXPECT_EQ(failed.code, 2);
    // An ordinary exception passes its what() text on to the engine; it can't cross the callback
    // boundary itself.
    EXPECT_EQ(errorText(failed), "sin portapapeles");
    viewerTable.free(handle);
}

TEST_F(Callbacks, FreeingTwiceReleasesOnceAndReportsTheSecond) {
    auto delegate = std::make_shared<RecordingHostDelegate>();
    const std::weak_ptr<RecordingHostDelegate> watch = delegate;
    // Moving the pointer in leaves the handle as the only owner, so the weak pointer shows exactly
    // when the delegate is released.
    const std::uint64_t handle = HostDelegateConverter::lower(std::move(delegate));
    EXPECT_FALSE(watch.expired());
    hostTable.free(handle);
    EXPECT_TRUE(watch.expired());
    ::testing::internal::CaptureStdout();
    // The free slot takes no status, so an unknown handle can only be reported on standard output.
    hostTable.free(handle);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "OrvaneCore: HostDelegate handle " + std::to_string(handle) + " was missing in free\n");
}

TEST_F(Callbacks, OneDelegateUnderTwoHandlesStaysUntilBothAreFreed) {
    // Lowering the same object again makes a new handle instead of returning the first, and each
    // handle holds its own reference.
    const std::uint64_t second = HostDelegateConverter::lower(host);
    EXPECT_NE(second, hostHandle);
    hostTable.free(second);
    // The first handle must still work after the second has gone.
    hostTable.on_error(hostHandle, text("still here"), &out, &status);
    EXPECT_EQ(host->waitFor("onError")->argument<std::string>(0), "still here");
}

TEST_F(Callbacks, ADelegateFreedDuringItsCallbackFinishesTheCallFirst) {
    auto delegate = std::make_shared<RecordingViewerDelegate>();
    const std::weak_ptr<RecordingViewerDelegate> watch = delegate;
    // The handle is the only lasting owner once the pointer is moved in. Any life after the free
    // comes from the reference the running slot holds.
    const std::uint64_t handle = ViewerDelegateConverter::lower(std::move(delegate));
    bool aliveAfterFree = false;
    // The hook runs inside onFrame and frees the handle the call came in on. The temporary from
    // lock() is gone before the frame is sent, so it doesn't prolong the delegate's life.
    watch.lock()->onCall("onFrame", [&] {
        viewerTable.free(handle);
        aliveAfterFree = !watch.expired();
    });
    viewerTable.on_frame(handle, buffer({0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0,
                                         0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                         &out, &status);
    EXPECT_TRUE(aliveAfterFree);
    // When the slot returns it drops its reference, which was the last one.
    EXPECT_TRUE(watch.expired());
}

// The engine's threads run on while the process exits and may still free a
// delegate's handle then: the map must outlive static destruction. A handler
// registered before the map is first made runs after every static object
// made since has been destroyed.
TEST(CallbacksDeathTest, AHandleIsStillFreedWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no map made before the test
    // The exit code tells the outcome: 0 if the handle was still in the map, 3 if it was not, and
    // 1 if the exit handler never ended the process.
    EXPECT_EXIT(
        {
            static std::uint64_t handle = 0;
            std::atexit([] {
                // Asks the map directly, as the free slot doesn't return whether it found the
                // handle.
                const bool found = HostDelegateConverter::handleMap().remove(handle) != nullptr;
                // Ends the process at once with its own code, which replaces the 1 given to exit.
                std::_Exit(found ? 0 : 3);
            });
            handle = HostDelegateConverter::lower(std::make_shared<RecordingHostDelegate>());
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov::bindings::testing
