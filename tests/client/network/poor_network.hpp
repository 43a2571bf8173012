#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "testing/engines/two_engines.hpp"
#include "testing/eventually.hpp"
#include "testing/impairment/impairment_relay.hpp"
#include "testing/netns/private_netns.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::testing {

// Sizes of files and messages.
inline constexpr std::size_t kib = 1024;
inline constexpr std::size_t mib = 1024 * kib;
// A thousand bytes of UDP payload a second, in the bits a second of
// `Impairment::rate_bps`.
inline constexpr std::uint64_t kb_per_s = 8'000;

// The address that stands for the machine's network card inside the test's
// private network namespace: the engines treat it as a real network (Internet-
// sized, paced packets), not as loopback.
inline const asio::ip::address_v4 lan_address = asio::ip::make_address_v4("10.77.0.1");

// The seed of the emulated network's fates: OV_IMPAIRMENT_SEED when set, so
// that a failing run can be repeated.
inline std::uint64_t impairment_seed() {
    const char* text = std::getenv("OV_IMPAIRMENT_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 1;
}

// Moves the rest of the test into a private network namespace with loopback
// up and `lan_address` on it; skips the test where the machine allows no
// private namespaces. Use it as the first statement of a test body.
#define OV_POOR_NETWORK_TEST()                                                                           \
    OV_RUN_IN_PRIVATE_NETNS();                                                                           \
    ASSERT_TRUE(::ov::testing::ip("link set lo up"));                                                    \
    ASSERT_TRUE(::ov::testing::ip("addr add " + ::ov::testing::lan_address.to_string() + "/32 dev lo")); \
    SCOPED_TRACE("OV_IMPAIRMENT_SEED=" + std::to_string(::ov::testing::impairment_seed()))

// The viewer's recording delegate, made before the engines that use it.
struct ViewerRecording {
    std::shared_ptr<client::RecordingDelegate> viewer_delegate;
};

// How the viewer's session reaches the host: straight to it, or through the
// signalling server's relay on the viewer's link to the server.
enum class Route { direct, relayed };

// An engine host and an engine viewer with the viewer behind a poor network:
// its link to the signalling server and its direct path to the host each
// pass an impairment relay (the host's link to the server does not). The
// server announces the host at the direct path's relay.
struct PoorNetwork : ViewerRecording, TwoEngines {
    explicit PoorNetwork(const Impairment& link, std::shared_ptr<client::RecordingDelegate> viewer_side =
                                                     std::make_shared<client::RecordingDelegate>())
        : ViewerRecording{std::move(viewer_side)},
          TwoEngines(viewer_delegate, ServerFixture(lan_address)),
          server_path(server->local_endpoint(),
                      {.up = link, .down = link, .seed = impairment_seed(), .front = lan_address}),
          direct_path({lan_address, host.current()->endpoint.local_endpoint().port()},
                      {.up = link, .down = link, .seed = impairment_seed() + 1, .front = lan_address}) {
        server->announce_host_at(std::vector<proto::SocketAddr>{direct_path.address()});
    }

    // Starts a viewer connection through the poor network under session id `sid`.
    Result<void, client::CoreError> connect_through(const std::string& sid = session_id,
                                                    Route route = Route::direct) {
        viewer->set_force_relay(route == Route::relayed);
        client::ServerInfo through = server_info();
        through.host = server_path.address().address().to_string();
        through.port = server_path.address().port();
        return viewer->connect(through, grant(sid, viewer->new_session_key()), identity.public_key);
    }

    // Connects through the poor network on `route` and waits until both sides
    // hold the session, the viewer for up to `viewer_limit`.
    void hold_session(std::chrono::milliseconds viewer_limit = std::chrono::seconds(10),
                      Route route = Route::direct) {
        ASSERT_TRUE(connect_through(session_id, route).ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected", viewer_limit));
        ASSERT_TRUE(delegate->wait_for(std::string("connected ") + session_id));
    }

    // The path whose link carries the session's bytes on `route`.
    const ImpairmentRelay& path_of(Route route) const {
        return route == Route::relayed ? server_path : direct_path;
    }

    // Both paths, both ways.
    void set_link(const Impairment& link) {
        server_path.set_both(link);
        direct_path.set_both(link);
    }

    ImpairmentRelay server_path;
    ImpairmentRelay direct_path;
};

}  // namespace ov::testing
