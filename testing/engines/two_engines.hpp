#pragma once

#include <memory>

#include "client/lib/core_error.hpp"
#include "client/viewer/viewer.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "proto/base/result.hpp"
#include "testing/engines/local_host.hpp"

namespace ov::testing {

// An engine host on a local signalling server and an engine viewer that
// connects to it, both in this process.
class TwoEngines : public LocalHost {
public:
    // The session id the viewer's grant carries.
    static constexpr const char* session_id = "session-7";

    explicit TwoEngines(std::shared_ptr<client::ViewerDelegate> viewer_delegate);
    // The same with the host on the server that `server_side` stands for.
    TwoEngines(std::shared_ptr<client::ViewerDelegate> viewer_delegate, ServerFixture server_side);
    // Lets the closing tasks finish before the caller goes on (or the
    // process exits), where a task still running would outlive what it uses.
    ~TwoEngines();

    // Starts the viewer's connection to the host, through the server's relay
    // when `relayed`; what follows comes to the viewer's delegate.
    Result<void, client::CoreError> connect(bool relayed);

    std::shared_ptr<client::Viewer> viewer;
};

}  // namespace ov::testing
