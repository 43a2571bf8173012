/*
 * Drives the two delegate proxies directly, with recording callback tables in the application's
 * place, and compares what arrives with bytes written out by hand. The fixture registers the
 * tables and clears the recorder; a test then makes a proxy for a handle of its own, calls it and
 * reads the calls back from the recorder. Handles differ from test to test because the recorder's
 * free counts outlive a reset. The last part sets answers that must not be accepted and expects
 * the process to die with a given message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/foreign_host_delegate.hpp"
#include "bridge/foreign_viewer_delegate.hpp"
#include "tests/bridge/recording_table.h"

namespace ov::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

// The arguments of recorded call `index`, checked to come from `table`, `slot` and `handle`.
std::vector<Bytes> args_of(std::size_t index, int table, int slot, std::uint64_t handle) {
    // The copy shares its byte pointers with the recorder, so the bytes have to be copied out
    // before the next rec_reset.
    const RecCall call = rec_call(index);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A
    // mismatch is reported and the arguments are still returned.
    EXPECT_EQ(call.table, table);
    EXPECT_EQ(call.slot, slot);
    EXPECT_EQ(call.handle, handle);
    std::vector<Bytes> args;
    for (int i = 0; i < call.arg_count; ++i)
        args.emplace_back(call.args[i].bytes, call.args[i].bytes + call.args[i].len);
    return args;
}

class BridgeProxies : public ::testing::Test {
protected:
    void SetUp() override {
        ov_client_fn_init_callback_vtable_hostdelegate(&rec_host_table);
        ov_client_fn_init_callback_vtable_viewerdelegate(&rec_viewer_table);
        rec_reset();
    }
    void TearDown() override { rec_reset(); }
};

TEST_F(BridgeProxies, EveryHostSlotReceivesItsArgumentsByteForByte) {
    constexpr std::uint64_t handle = 11;
    {
        // The calls run in slot order, 0 to 17, because the loop at the end takes the index of a
        // call as its slot number. A call added or moved here needs the same change in `expected`.
        ForeignHostDelegate proxy(handle);
        proxy.on_registered("123456789");
        proxy.on_incoming("s1", "u", true);
        proxy.on_viewer_connected("s1", false, "042917", {proto::VideoCodec::H264});
        proxy.on_viewer_disconnected("s1", "bye");
        proxy.on_keyframe_requested();
        proxy.on_error("e");
        proxy.on_disconnected("");
        // Arrives as seven bytes: the number 4 in four bytes, 0x0004 in two, then 1 for true.
        proxy.on_input(proto::input::Key{0x0004, true});
        proxy.on_clipboard("clip");
        proxy.on_select_display(0x01020304);
        // Both boolean questions read this one answer, so it is set again before audio_allowed.
        rec_answer_bool(1);
        EXPECT_TRUE(proxy.can_change_resolution());
        proxy.on_set_resolution(1280, 720);
        // A present optional string: tag 1, length 1 in four big-endian bytes, then the letter.
        const std::uint8_t folder[] = {1, 0, 0, 0, 1, 'f'};
        rec_answer_folder(folder, sizeof folder);
        EXPECT_EQ(proxy.incoming_files_folder(), std::optional<std::string>("f"));
        proxy.on_files_received("f", {"a", "b"});
        const std::uint8_t none[] = {0};
        rec_answer_folder(none, sizeof none);
        EXPECT_EQ(proxy.shared_files_root(), std::nullopt);
        proxy.on_files_downloaded({});
        rec_answer_bool(0);
        EXPECT_FALSE(proxy.audio_allowed());
        proxy.on_audio_sending(true);
        // Still zero while the proxy lives; its end at the closing brace brings the count to one.
        EXPECT_EQ(rec_frees(REC_HOST, handle), 0u);
    }
    EXPECT_EQ(rec_frees(REC_HOST, handle), 1u);

    // One row per slot, one entry per argument. A string passed on its own arrives as bare bytes,
    // while strings inside a sequence carry a four-byte length: {"a", "b"} becomes count 2, then 1
    // 'a', then 1 'b'. 1280 is 0x0500 and arrives as 0, 0, 5, 0.
    const std::vector<std::vector<Bytes>> expected = {
        {text("123456789")},
        {text("s1"), text("u"), {1}},
        {text("s1"), {0}, text("042917"), {0, 0, 0, 1, 0, 0, 0, 2}},
        {text("s1"), text("bye")},
        {},
        {text("e")},
        {Bytes{}},
        {{0, 0, 0, 4, 0, 4, 1}},
        {text("clip")},
        {{1, 2, 3, 4}},
        {},
        {{0, 0, 5, 0}, {0, 0, 2, 0xD0}},
        {},
        {text("f"), {0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, 'b'}},
        {},
        {{0, 0, 0, 0}},
        {},
        {{1}},
    };
    // Fatal on purpose: rec_call does not check its index, so with too few calls the loop would
    // read past the recorded ones.
    ASSERT_EQ(rec_count(), expected.size());
    for (std::size_t slot = 0; slot < expected.size(); ++slot) {
        EXPECT_EQ(args_of(slot, REC_HOST, static_cast<int>(slot), handle), expected[slot]) << "slot " << slot;
    }
}

TEST_F(BridgeProxies, EveryViewerSlotReceivesItsArgumentsByteForByte) {
    constexpr std::uint64_t handle = 12;
    {
        ForeignViewerDelegate proxy(handle);
        proxy.on_status("conectando");
        proxy.on_connected(true, "123");
        // The fields not set here arrive as zeros around the sequence, the codec (Hevc is written
        // as 1) and the one byte of data.
        proto::VideoFrame frame;
        frame.sequence = 1;
        frame.codec = proto::VideoCodec::Hevc;
        frame.data = {9};
        proxy.on_frame(frame);
        proxy.on_rtt(1.5);
        proxy.on_closed("fin");
        proxy.on_displays({{1, "D", 2, 3}}, 1);
        proxy.on_control_allowed(false);
        proxy.on_clipboard("");
        proxy.on_files_progress("n", 1, 2, 3, 4);
        // The missing error becomes the single byte 0; the present "no" of the next call becomes
        // 1, the length 2 and the letters.
        proxy.on_files_finished(1, 2, std::nullopt);
        proxy.on_dir_listing(7, "/", {}, std::string("no"));
        proxy.on_download_progress("n", 0, 1, 5, 6);
        proxy.on_download_finished(1, 1, "dir", std::nullopt);
        proxy.on_audio(false, std::string("x"));
    }
    EXPECT_EQ(rec_frees(REC_VIEWER, handle), 1u);

    const Bytes u32_1 = {0, 0, 0, 1}, u32_2 = {0, 0, 0, 2};
    // Indexes and file counts take four bytes, byte totals eight. 1.5 is sent as the bits of a
    // double, 0x3FF8000000000000.
    const std::vector<std::vector<Bytes>> expected = {
        {text("conectando")},
        {{1}, text("123")},
        {{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {text("fin")},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 'D', 0, 0, 0, 2, 0, 0, 0, 3}, u32_1},
        {{0}},
        {Bytes{}},
        {text("n"), u32_1, u32_2, {0, 0, 0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0, 0, 4}},
        {u32_1, u32_2, {0}},
        {{0, 0, 0, 7}, text("/"), {0, 0, 0, 0}, {1, 0, 0, 0, 2, 'n', 'o'}},
        {text("n"), {0, 0, 0, 0}, u32_1, {0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 6}},
        {u32_1, u32_1, text("dir"), {0}},
        {{0}, {1, 0, 0, 0, 1, 'x'}},
    };
    ASSERT_EQ(rec_count(), expected.size());
    for (std::size_t slot = 0; slot < expected.size(); ++slot) {
        EXPECT_EQ(args_of(slot, REC_VIEWER, static_cast<int>(slot), handle), expected[slot])
            << "slot " << slot;
    }
}

TEST_F(BridgeProxies, TheFreeEntryRunsOnceAfterTheLastSharerLetsGo) {
    constexpr std::uint64_t handle = 13;
    auto proxy = std::make_shared<ForeignViewerDelegate>(handle);
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([sharer = proxy] {
            for (int i = 0; i < 50; ++i) sharer->on_rtt(i);
        });
    }
    // From here only the tasks keep the proxy alive, so the free entry may run on whichever of
    // them finishes last.
    proxy.reset();
    for (auto& task : tasks) task.join();
    // 4 tasks with 50 calls each. The count is final only because the tasks were joined first.
    EXPECT_EQ(rec_count(), 200u);
    EXPECT_EQ(rec_frees(REC_VIEWER, handle), 1u);
}

TEST_F(BridgeProxies, ConcurrentCallbacksOfOneHandleAllArrive) {
    constexpr std::uint64_t handle = 14;
    {
        auto proxy = std::make_shared<ForeignHostDelegate>(handle);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([proxy, t] {
                for (int i = 0; i < 25; ++i) proxy->on_clipboard(std::to_string(t) + ":" + std::to_string(i));
            });
        }
        for (auto& thread : threads) thread.join();
    }
    // 4 threads with 25 calls each; a call lost in a race would leave fewer than 100.
    EXPECT_EQ(rec_count(), 100u);
    EXPECT_EQ(rec_frees(REC_HOST, handle), 1u);
}

using BridgeProxiesDeathTest = BridgeProxies;

// This helper and the next three run inside EXPECT_DEATH, so the answers they set change only the
// child process.
void clipboard_answered(std::int8_t code, const char* text) {
    rec_answer_status(code, text);
    ForeignHostDelegate(20).on_clipboard("x");
}

void audio_allowed_answered(std::int8_t byte) {
    rec_answer_bool(byte);
    (void)ForeignHostDelegate(21).audio_allowed();
}

void shared_root_answered(std::vector<std::uint8_t> bytes) {
    rec_answer_folder(bytes.data(), bytes.size());
    (void)ForeignHostDelegate(22).shared_files_root();
}

void status_without_table() {
    ov_client_fn_init_callback_vtable_viewerdelegate(nullptr);
    ForeignViewerDelegate(23).on_status("s");
}

// A callback that reports a failure, or answers what no callback may
// answer, stops the process with the reason in the log.
TEST_F(BridgeProxiesDeathTest, AFailedCallbackStopsTheProcess) {
    // The child starts the test binary anew instead of continuing from a bare fork, which matters
    // in a program that also runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(clipboard_answered(2, "unexpectedStaleHandle"),
                 "Callback interface failure: unexpectedStaleHandle");
    EXPECT_DEATH(clipboard_answered(7, "boom"), "Callback interface failure: boom");
    EXPECT_DEATH(clipboard_answered(1, ""), "Callback interface method returned unexpected error");
    // Only 0 and 1 are booleans, so 2 must not be read as true.
    EXPECT_DEATH(audio_allowed_answered(2), "Callback interface failure: unexpected byte for Boolean");
    EXPECT_DEATH(shared_root_answered({2}), "Callback interface failure: unexpected tag byte for Option");
    // Length 1 takes the 'f' and leaves the 'g' over, hence a count of 1. The brackets are escaped
    // because the expected message is a regular expression.
    EXPECT_DEATH(shared_root_answered({1, 0, 0, 0, 1, 'f', 'g'}),
                 "junk data left in buffer after lifting \\(count: 1\\)");
    EXPECT_DEATH(status_without_table(), "callback table pointer is not set");
}

}  // namespace
}  // namespace ov::bridge
