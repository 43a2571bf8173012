#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client/viewer/viewer.hpp"
#include "testing/scripted_host/scripted_host.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::testing {

// A local signalling server, a scripted host registered with it, and a
// viewer with a recording delegate. `server_transport`: what the server
// grants each client connection.
struct Rig {
    explicit Rig(ScriptedHostOptions options = {}, client::ViewerTiming timing = {},
                 std::shared_ptr<const proto::TransportConfig> server_transport = proto::transport_config())
        : fixture(std::move(server_transport)), remote_id(options.remote_id) {
        options.device_token = fixture.device_token(options.remote_id);
        host = signal::must(ScriptedHost::start(fixture.server->server_info(), std::move(options)));
        viewer = client::Viewer::create(delegate, timing);
    }

    // Lets the closing tasks finish before the next case or the process's
    // exit, where a task still running would outlive the objects it uses.
    ~Rig() {
        viewer.reset();
        host.reset();
        fixture.server.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    Result<void, client::CoreError> connect(std::string target = "") {
        viewer_key = viewer->new_session_key();
        const std::string token = fixture.session_token(target.empty() ? remote_id : target, "session-1");
        return viewer->connect(fixture.server->server_info(), token, host->identity_public());
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> texts;
        for (const client::Event& event : delegate->of_kind("status")) texts.push_back(event.text);
        return texts;
    }

    // What the host received from the viewer, pings left out.
    std::vector<proto::ViewerToHost> received_without_pings() const {
        std::vector<proto::ViewerToHost> messages;
        for (auto& arrival : host->received()) {
            if (!std::holds_alternative<proto::to_host::Ping>(arrival.message))
                messages.push_back(arrival.message);
        }
        return messages;
    }

    signal::ServerFixture fixture;
    std::string remote_id;
    std::unique_ptr<ScriptedHost> host;
    std::shared_ptr<client::RecordingDelegate> delegate = std::make_shared<client::RecordingDelegate>();
    std::shared_ptr<client::Viewer> viewer;
    proto::PublicKey viewer_key{};
};

// Connects the viewer, has the host send `first` once the viewer's hello
// came, and waits for the viewer to report the session connected, each step
// for at most `wait`.
inline void connect_greeted(Rig& rig, std::vector<proto::HostToViewer> first,
                            std::chrono::milliseconds wait) {
    ASSERT_TRUE(rig.connect().ok());
    ASSERT_TRUE(rig.host->wait_hello(wait));
    for (proto::HostToViewer& message : first) ASSERT_TRUE(rig.host->send(std::move(message)));
    ASSERT_TRUE(rig.delegate->wait_for("connected", wait));
}

// A session whose host allows its sound, once the viewer knows it.
inline void connect_with_audio_allowed(Rig& rig) {
    constexpr auto wait = std::chrono::seconds(10);
    ASSERT_NO_FATAL_FAILURE(connect_greeted(rig, {proto::to_viewer::AudioAllowed{}}, wait));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!rig.viewer->can_play_audio() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(rig.viewer->can_play_audio());
}

}  // namespace ov::testing
