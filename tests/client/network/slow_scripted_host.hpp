#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client/viewer/viewer.hpp"
#include "testing/impairment/impairment_relay.hpp"
#include "testing/must.hpp"
#include "testing/scripted_host/scripted_host.hpp"
#include "testing/signal_server/server_fixture.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::testing {

// A scripted host and an engine viewer, the viewer's direct path to the host
// through an impairment relay: the server announces the host at the relay.
struct SlowScriptedHost {
    explicit SlowScriptedHost(const Impairment& link, ScriptedHostOptions options = {})
        : server(lan_address),
          host(must(ScriptedHost::start(server.server_info(), with_token(server, std::move(options))))),
          direct_path(host->local_endpoint(),
                      {.up = link, .down = link, .seed = impairment_seed(), .front = lan_address}) {
        server.server->announce_host_at(std::vector<proto::SocketAddr>{direct_path.address()});
    }

    // Lets the closing tasks finish before the next case or the process's
    // exit, where a task still running would outlive the objects it uses.
    ~SlowScriptedHost() {
        viewer.reset();
        host.reset();
        server.server.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    // Connects the viewer; the host answers its Hello and tells it the
    // screens, and the viewer holds the session.
    void hold_session() {
        constexpr auto patience = std::chrono::seconds(20);
        (void)viewer->new_session_key();
        const std::string token = server.session_token(host_remote_id, "session-1");
        ASSERT_TRUE(viewer->connect(server.server_info(), token, host->identity_public()).ok());
        ASSERT_TRUE(host->wait_hello(patience));
        ASSERT_TRUE(host->send(proto::to_viewer::Displays{}));
        ASSERT_TRUE(delegate->wait_for("connected", patience));
    }

    static constexpr const char* host_remote_id = "123456789";

    ServerFixture server;
    std::unique_ptr<ScriptedHost> host;
    ImpairmentRelay direct_path;
    std::shared_ptr<client::RecordingDelegate> delegate = std::make_shared<client::RecordingDelegate>();
    std::shared_ptr<client::Viewer> viewer = client::Viewer::create(delegate);

private:
    static ScriptedHostOptions with_token(const ServerFixture& server, ScriptedHostOptions options) {
        options.remote_id = host_remote_id;
        options.device_token = server.device_token(host_remote_id);
        options.listen = lan_address;
        return options;
    }
};

// Answers each of the viewer's pings with its Echo from a thread of its own,
// in order behind whatever the scripted host sent before, as a host does.
// What else the host sends goes through `send`, one message at a time.
class EchoingPings {
public:
    explicit EchoingPings(ScriptedHost& host)
        : host_(host), thread_([this] {
              std::size_t seen = 0;
              while (!stop_) {
                  const auto arrivals = host_.received();
                  for (; seen < arrivals.size(); ++seen) {
                      const auto* ping = std::get_if<proto::to_host::Ping>(&arrivals[seen].message);
                      if (ping != nullptr && ping->time_us != proto::to_host::Ping::file_probe)
                          (void)send(proto::to_viewer::Echo{ping->time_us});
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~EchoingPings() {
        stop_ = true;
        thread_.join();
    }
    EchoingPings(const EchoingPings&) = delete;
    EchoingPings& operator=(const EchoingPings&) = delete;

    // The host's `send`; a message is sealed and written whole before the next.
    bool send(proto::HostToViewer message) {
        std::lock_guard lock(sending_);
        return host_.send(std::move(message));
    }

private:
    ScriptedHost& host_;
    std::mutex sending_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ov::testing
