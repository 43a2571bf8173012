/*
 * Calls the exported delegate functions on handles made from C++ objects and checks that arguments
 * are lifted, that the object is reached, and that the reference in the handle is given back. The
 * viewer tests share a fixture whose delegate logs calls as strings, and each call gets a new
 * handle because the call consumes it. use_count makes the references visible: a final count of 1
 * means that only the test still holds the object. Buffers passed in belong to the call, while
 * error texts and results are released by the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/byte_buffer.hpp"
#include "bridge/delegate_exports.hpp"

namespace ov::bridge {
namespace {

// An engine-side delegate that remembers what reached it.
class Remembering final : public client::ViewerDelegate {
public:
    // One string per call in order of arrival, the name first and then the arguments, so a test
    // can compare the whole history at once.
    std::vector<std::string> calls;

    void on_status(const std::string& status) override { calls.push_back("status " + status); }
    void on_connected(bool direct, const std::string& code) override {
        // to_string turns the flag into 1 or 0, which gives "connected 1 042" for a direct
        // connection.
        calls.push_back("connected " + std::to_string(direct) + " " + code);
    }
    void on_frame(proto::VideoFrame frame) override {
        calls.push_back("frame " + std::to_string(frame.sequence));
    }
    // Methods with an empty body leave no trace, so a call that lands on the wrong one shows up as
    // a missing entry in calls.
    void on_rtt(double) override {}
    void on_closed(const std::string&) override {}
    void on_displays(const std::vector<proto::DisplayInfo>&, std::uint32_t) override {}
    void on_control_allowed(bool) override {}
    void on_clipboard(const std::string&) override {}
    void on_files_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t,
                           std::uint64_t) override {}
    void on_files_finished(std::uint32_t, std::uint32_t, const std::optional<std::string>&) override {}
    void on_dir_listing(std::uint32_t req, const std::string& path,
                        const std::vector<proto::RemoteEntry>& entries,
                        const std::optional<std::string>& error) override {
        // Only the number of entries is logged, and "-" stands for no error, as in "listing 3 /a 0
        // -".
        calls.push_back("listing " + std::to_string(req) + " " + path + " " + std::to_string(entries.size()) +
                        " " + error.value_or("-"));
    }
    void on_download_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t,
                              std::uint64_t) override {}
    void on_download_finished(std::uint32_t, std::uint32_t, const std::string&,
                              const std::optional<std::string>&) override {}
    void on_audio(bool on, const std::optional<std::string>& error) override {
        calls.push_back("audio " + std::to_string(on) + " " + error.value_or("-"));
    }
};

ByteBuffer buffer_of(std::vector<std::uint8_t> bytes) {
    // The buffer is a copy, so it outlives the vector, which ends with this function.
    return buffer_copy(bytes);
}
// Takes string literals too; the terminating zero is not part of the view and does not reach the
// buffer.
ByteBuffer buffer_of(std::string_view text) {
    return buffer_copy(text);
}

// The status text of a call that failed, and the status freed.
std::string failure_text(CallStatus& status) {
    EXPECT_EQ(status.code, OV_CLIENT_CALL_UNEXPECTED);
    // The error text is built from pointer and length, as nothing here promises a terminating
    // zero, and is copied before the release below. The status must not be released a second time.
    std::string text(reinterpret_cast<const char*>(status.errorBuf.data), status.errorBuf.len);
    buffer_release(status.errorBuf);
    return text;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty call log and a
// reference count of 1.
class BridgeDelegateExports : public ::testing::Test {
protected:
    std::shared_ptr<Remembering> delegate = std::make_shared<Remembering>();
    // The handle of one call (every method consumes its handle).
    OvClientViewerDelegate* one_call() { return viewer_delegate_handle(delegate); }
};

TEST_F(BridgeDelegateExports, MethodsLiftTheirArgumentsAndCallTheObject) {
    CallStatus status{};
    // A plain string argument is the bare text with no length in front, while lists and options
    // arrive in their encoded form.
    ov_client_fn_method_viewerdelegate_on_status(one_call(), buffer_of("hola"), &status);
    ov_client_fn_method_viewerdelegate_on_connected(one_call(), 1, buffer_of("042"), &status);
    // Four zero bytes are an empty list of entries, and a single zero byte is an absent error.
    ov_client_fn_method_viewerdelegate_on_dir_listing(one_call(), 3, buffer_of("/a"),
                                                      buffer_of(std::vector<std::uint8_t>{0, 0, 0, 0}),
                                                      buffer_of(std::vector<std::uint8_t>{0}), &status);
    // The error is present here: tag 1, length 1, then 'e'.
    ov_client_fn_method_viewerdelegate_on_audio(
        one_call(), 0, buffer_of(std::vector<std::uint8_t>{1, 0, 0, 0, 1, 'e'}), &status);
    EXPECT_EQ(status.code, OV_CLIENT_CALL_SUCCESS);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"status hola", "connected 1 042", "listing 3 /a 0 -", "audio 0 e"}));
    EXPECT_EQ(delegate.use_count(), 1) << "every call released its reference";
}

TEST_F(BridgeDelegateExports, LiftFailuresNameTheArgumentAndStillReleaseTheReference) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // The failures are collected first and compared below, so one wrong text does not hide the
    // others.
    std::vector<Case> cases;
    {
        // Each block has its own zeroed status, because failure_text releases the buffer of the
        // one it reads.
        CallStatus status{};
        ov_client_fn_method_viewerdelegate_on_audio(one_call(), 2, buffer_of(std::vector<std::uint8_t>{0}),
                                                    &status);
        cases.push_back(
            {"on byte 2", failure_text(status), "Failed to convert arg 'on': unexpected byte for Boolean"});
    }
    {
        CallStatus status{};
        // Two arguments are malformed: entries announces one element and has none, and 9 is no
        // option tag. The error must name entries, which shows that arguments are lifted in order
        // and the first failure wins.
        ov_client_fn_method_viewerdelegate_on_dir_listing(one_call(), 1, buffer_of("/"),
                                                          buffer_of(std::vector<std::uint8_t>{0, 0, 0, 1}),
                                                          buffer_of(std::vector<std::uint8_t>{9}), &status);
        cases.push_back({"entries before error", failure_text(status),
                         "Failed to convert arg 'entries': not enough bytes remaining in buffer (0 < 4)"});
    }
    {
        CallStatus status{};
        // The frame starts with its eight-byte sequence and only one byte is there, hence "1 < 8".
        ov_client_fn_method_viewerdelegate_on_frame(one_call(), buffer_of(std::vector<std::uint8_t>{1}),
                                                    &status);
        cases.push_back({"short frame", failure_text(status),
                         "Failed to convert arg 'frame': not enough bytes remaining in buffer (1 < 8)"});
    }
    {
        CallStatus status{};
        // A null handle is reported through the status like any other failure, and the program
        // keeps running.
        ov_client_fn_free_viewerdelegate(nullptr, &status);
        cases.push_back({"null free", failure_text(status), "assertion failed: !ptr.is_null()"});
    }
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
    // No failed call may reach the object, not even with those arguments that had been lifted
    // already.
    EXPECT_TRUE(delegate->calls.empty());
    // The three failed method calls each consumed a handle, so their references are gone as well.
    EXPECT_EQ(delegate.use_count(), 1);
}

TEST_F(BridgeDelegateExports, CloneAddsAReferenceAndFreeDropsIt) {
    CallStatus status{};
    OvClientViewerDelegate* first = one_call();
    OvClientViewerDelegate* second = ov_client_fn_clone_viewerdelegate(first, &status);
    // Unlike a host clone, a cloned delegate handle is a new pointer. Each handle holds its own
    // reference, so the test, first and second make 3.
    EXPECT_NE(first, second);
    EXPECT_EQ(delegate.use_count(), 3);
    ov_client_fn_free_viewerdelegate(first, &status);
    // The method call consumes second, so it needs no free of its own. With first freed above, the
    // count goes from 3 to 2 to 1.
    ov_client_fn_method_viewerdelegate_on_status(second, buffer_of("x"), &status);
    EXPECT_EQ(status.code, OV_CLIENT_CALL_SUCCESS);
    EXPECT_EQ(delegate.use_count(), 1);
}

TEST(BridgeHostDelegateExports, ABooleanByteOf2IsRefusedAndTheObjectReleased) {
    // Returns fixed answers, so the results further down can be checked against known values.
    class Silent final : public client::HostDelegate {
    public:
        void on_registered(const std::string&) override {}
        void on_incoming(const std::string&, const std::string&, bool) override {}
        void on_viewer_connected(const std::string&, bool, const std::string&,
                                 const std::vector<proto::VideoCodec>&) override {}
        void on_viewer_disconnected(const std::string&, const std::string&) override {}
        void on_keyframe_requested() override {}
        void on_error(const std::string&) override {}
        void on_disconnected(const std::string&) override {}
        void on_input(const proto::InputEvent&) override {}
        void on_clipboard(const std::string&) override {}
        void on_select_display(std::uint32_t) override {}
        bool can_change_resolution() override { return true; }
        void on_set_resolution(std::uint32_t, std::uint32_t) override {}
        std::optional<std::string> incoming_files_folder() override { return "in"; }
        void on_files_received(const std::string&, const std::vector<std::string>&) override {}
        std::optional<std::string> shared_files_root() override { return std::nullopt; }
        void on_files_downloaded(const std::vector<std::string>&) override {}
        bool audio_allowed() override { return false; }
        // Reached only if the refused byte 2 were passed on as a boolean.
        void on_audio_sending(bool) override { FAIL() << "not to be called"; }
    };
    auto object = std::make_shared<Silent>();
    CallStatus status{};
    ov_client_fn_method_hostdelegate_on_audio_sending(host_delegate_handle(object), 2, &status);
    EXPECT_EQ(failure_text(status), "Failed to convert arg 'sending': unexpected byte for Boolean");
    EXPECT_EQ(object.use_count(), 1);

    // A second status keeps the successful calls apart from the failed one, whose error buffer has
    // already been released.
    CallStatus ok{};
    // A boolean result comes back as a byte, 1 for true.
    EXPECT_EQ(ov_client_fn_method_hostdelegate_can_change_resolution(host_delegate_handle(object), &ok), 1);
    // The folder comes back as an encoded option: tag 1, length 2, then "in".
    const ByteBuffer folder =
        ov_client_fn_method_hostdelegate_incoming_files_folder(host_delegate_handle(object), &ok);
    EXPECT_EQ(std::vector<std::uint8_t>(folder.data, folder.data + folder.len),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 2, 'i', 'n'}));
    // A returned buffer belongs to the caller, and it is released only after its bytes have been
    // compared.
    buffer_release(folder);
    EXPECT_EQ(ok.code, OV_CLIENT_CALL_SUCCESS);
    EXPECT_EQ(object.use_count(), 1);
}

}  // namespace
}  // namespace ov::bridge
