#include "client/viewer/viewer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "proto/crypto/x25519.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

// A server that completes the handshake but grants the streams a viewer asks
// for not at all, or one at a time: the attempt ends within the server's
// wait, with the text of the step it was in.
namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::Rig;
using testing::signal::transport_granting;

constexpr auto attempt_wait = 20000ms;

TEST(ViewerServerLink, AServerThatGrantsNoStreamIsOneTheViewerCannotConnectWith) {
    OV_SIGNAL_TEST_ISOLATED();
    testing::signal::ServerFixture fixture(transport_granting(0));
    auto delegate = std::make_shared<RecordingDelegate>();
    ViewerTiming timing;
    timing.peer_wait = 1s;
    auto viewer = Viewer::create(delegate, timing);
    viewer->new_session_key();
    const proto::PublicKey host_key = proto::public_key(proto::generate_secret());
    ASSERT_TRUE(
        viewer->connect(fixture.server_info(), fixture.session_token("123456789", "session-1"), host_key)
            .ok());

    auto closed = delegate->wait_for("closed", attempt_wait);
    ASSERT_TRUE(closed) << "the attempt did not end";
    EXPECT_EQ(closed->text, "no se pudo conectar con el servidor de Orvane: el servidor no respondió");
    std::vector<std::string> statuses;
    for (const Event& event : delegate->of_kind("status")) statuses.push_back(event.text);
    EXPECT_EQ(statuses, std::vector<std::string>{"Conectando con el servidor…"});
}

TEST(ViewerEngine, ARelayStreamTheServerDoesNotGrantEndsTheAttempt) {
    OV_SIGNAL_TEST_ISOLATED();
    ViewerTiming timing;
    timing.peer_wait = 2s;
    // One stream at a time: the control stream holds it.
    Rig rig({}, timing, transport_granting(1));
    rig.viewer->set_force_relay(true);
    ASSERT_TRUE(rig.connect().ok());

    auto closed = rig.delegate->wait_for("closed", attempt_wait);
    ASSERT_TRUE(closed) << "the attempt did not end";
    EXPECT_EQ(closed->text, "el servidor no respondió");
    EXPECT_EQ(rig.statuses(),
              (std::vector<std::string>{"Conectando con el servidor…", "Esperando al otro equipo…",
                                        "Abriendo conexión directa…", "Conectando a través del servidor…"}));
    EXPECT_TRUE(rig.delegate->of_kind("connected").empty());
}

}  // namespace
}  // namespace ov::client
