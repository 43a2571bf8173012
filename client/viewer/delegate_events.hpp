#pragma once

#include <string_view>
#include <utility>

#include "client/host/delegate_call.hpp"
#include "client/viewer/viewer_delegate.hpp"

namespace ov::client::viewer {

// Calls one `ViewerDelegate` method; a call that fails stops the process.
template <class Method, class... Args>
void notify(ViewerDelegate& delegate, std::string_view callback, Method method, Args&&... args) {
    call_delegate(callback, [&] { (delegate.*method)(std::forward<Args>(args)...); });
}

}  // namespace ov::client::viewer
