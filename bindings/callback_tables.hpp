#pragma once

#include "ov_client.h"

namespace ov::bindings {

// The application's callback tables, registered with the engine once by the
// interface check; they live as long as the process.
extern const HostDelegateVTable hostDelegateCallbacks;
extern const ViewerDelegateVTable viewerDelegateCallbacks;

}  // namespace ov::bindings
