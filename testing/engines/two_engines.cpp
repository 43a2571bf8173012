/*
 * Connects a viewer to the local host with a freshly minted grant, and takes both down in order:
 * viewer, host, then server.
 */
#include "testing/engines/two_engines.hpp"

#include <chrono>
#include <thread>
#include <utility>

namespace ov::testing {

TwoEngines::TwoEngines(std::shared_ptr<client::ViewerDelegate> viewer_delegate)
    : viewer(client::Viewer::create(std::move(viewer_delegate))) {}

TwoEngines::TwoEngines(std::shared_ptr<client::ViewerDelegate> viewer_delegate, ServerFixture server_side)
    : LocalHost(std::move(server_side)), viewer(client::Viewer::create(std::move(viewer_delegate))) {}

TwoEngines::~TwoEngines() {
    viewer.reset();
    host.stop();
    server.reset();
    // Members and base are destroyed only after this body, so the delegate still exists during the
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

Result<void, client::CoreError> TwoEngines::connect(bool relayed) {
    viewer->set_force_relay(relayed);
    // Must come before the grant, which carries this key.
    const proto::PublicKey viewer_key = viewer->new_session_key();
    return viewer->connect(server_info(), grant(session_id, viewer_key), identity.public_key);
}

}  // namespace ov::testing
