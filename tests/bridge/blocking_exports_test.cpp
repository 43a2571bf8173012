/*
 * Checks that the two blocking exports refuse to run on one of the engine runtime's own threads
 * and report an unexpected failure with a fixed text. Each test builds an object on the test
 * thread, posts the blocking call to the runtime and waits for the status text. It then frees the
 * object and checks that its delegate was freed once.
 */
#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <future>
#include <string>
#include <vector>

#include "bridge/byte_buffer.hpp"
#include "bridge/codec/convert.hpp"
#include "client/lib/runtime.hpp"
#include "tests/bridge/recording_table.h"

namespace ov::bridge {
namespace {

// Runs `call` on one of the engine runtime's threads and gives its status text.
template <class Call>
std::string status_on_runtime_thread(Call call) {
    // Carries the text from the runtime thread to the waiting test thread.
    std::promise<std::string> text;
    // Capturing by reference works because this function does not return until the posted task has
    // set the promise.
    asio::post(client::Runtime::get().executor(), [&] {
        CallStatus status{};
        call(&status);
        // The text is copied out of the error buffer, which has a length and no terminator, before
        // the buffer is released below. Other outcomes become text such as "code 0", so a call
        // that wrongly succeeds still gives a readable mismatch.
        std::string message =
            status.code == OV_CLIENT_CALL_UNEXPECTED
                ? std::string(reinterpret_cast<const char*>(status.errorBuf.data), status.errorBuf.len)
                : "code " + std::to_string(status.code);
        buffer_release(status.errorBuf);
        text.set_value(message);
    });
    return text.get_future().get();
}

ByteBuffer bytes32() {
    return lower(std::vector<std::uint8_t>(32, 7));
}

TEST(BridgeBlockingExports, HostStartOnAnEngineThreadIsAnUnexpectedFailure) {
    ov_client_fn_init_callback_vtable_hostdelegate(&rec_host_table);
    CallStatus status{};
    OvClientHost* host = ov_client_fn_constructor_host_new(40, &status);
    // The clone gives the call a reference of its own, so `host` remains valid for the free below.
    const std::string text = status_on_runtime_thread([&](CallStatus* on_engine) {
        const client::ServerInfo server{"127.0.0.1", 1, std::string(64, '0')};
        ov_client_fn_method_host_start(
            ov_client_fn_clone_host(host, on_engine), lower(server), buffer_copy("device"), bytes32(),
            lower(std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(32, 1)}), buffer_copy(""),
            on_engine);
    });
    EXPECT_EQ(text, "Host::start cannot block one of the engine runtime's threads");
    ov_client_fn_free_host(host, &status);
    // Exactly one free for handle 40 also shows that the refused call gave back its reference; a
    // leaked one would keep the delegate alive.
    EXPECT_EQ(rec_frees(REC_HOST, 40), 1u);
}

TEST(BridgeBlockingExports, ViewerConnectOnAnEngineThreadIsAnUnexpectedFailure) {
    ov_client_fn_init_callback_vtable_viewerdelegate(&rec_viewer_table);
    CallStatus status{};
    OvClientViewer* viewer = ov_client_fn_constructor_viewer_new(41, &status);
    // A session key has to exist before connect, which otherwise fails with a declared error about
    // the missing key. Its bytes are not needed, so they are released at once.
    buffer_release(
        ov_client_fn_method_viewer_new_session_key(ov_client_fn_clone_viewer(viewer, &status), &status));
    // Stops here if the setup failed, since the connect below would then fail for another reason.
    ASSERT_EQ(status.code, 0);
    const std::string text = status_on_runtime_thread([&](CallStatus* on_engine) {
        const client::ServerInfo server{"127.0.0.1", 1, std::string(64, '0')};
        ov_client_fn_method_viewer_connect(ov_client_fn_clone_viewer(viewer, on_engine), lower(server),
                                           buffer_copy("token"), bytes32(), on_engine);
    });
    EXPECT_EQ(text, "Viewer::connect cannot block one of the engine runtime's threads");
    ov_client_fn_free_viewer(viewer, &status);
    EXPECT_EQ(rec_frees(REC_VIEWER, 41), 1u);
}

}  // namespace
}  // namespace ov::bridge
