/*
 * Casts between the opaque C handle types and the counted blocks they point to; neither direction
 * changes the reference count, so retain and release stay with the caller.
 */
#pragma once

#include <memory>

#include "bridge/handles.hpp"
#include "bridge/ov_client.h"
#include "client/host/host.hpp"
#include "client/viewer/viewer.hpp"

// The blocks behind the `Host` and `Viewer` handles.
namespace ov::bridge {

using HostBlock = Counted<client::Host>;
using ViewerBlock = Counted<std::shared_ptr<client::Viewer>>;

// Valid only for a pointer that came from handle_of.
inline HostBlock* block_of(OvClientHost* handle) {
    return reinterpret_cast<HostBlock*>(handle);
}
inline ViewerBlock* block_of(OvClientViewer* handle) {
    return reinterpret_cast<ViewerBlock*>(handle);
}
inline OvClientHost* handle_of(HostBlock* block) {
    return reinterpret_cast<OvClientHost*>(block);
}
inline OvClientViewer* handle_of(ViewerBlock* block) {
    return reinterpret_cast<OvClientViewer*>(block);
}

}  // namespace ov::bridge
