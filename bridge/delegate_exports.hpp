#pragma once

#include <memory>

#include "bridge/handles.hpp"
#include "client/host/host_delegate.hpp"
#include "client/viewer/viewer_delegate.hpp"

// Handles of delegates implemented inside the engine, for the exports that
// let the application call them.
namespace ov::bridge {

using HostDelegateCell = DelegateCell<client::HostDelegate>;
using ViewerDelegateCell = DelegateCell<client::ViewerDelegate>;

// A new handle carrying one reference to `delegate`.
OvClientHostDelegate* host_delegate_handle(std::shared_ptr<client::HostDelegate> delegate);
OvClientViewerDelegate* viewer_delegate_handle(std::shared_ptr<client::ViewerDelegate> delegate);

}  // namespace ov::bridge
