#pragma once

#include <exception>
#include <string_view>

namespace ov::client {

// Logs a failed application callback and stops the process: the engine has
// no way to go on after one of its callbacks reported a failure.
[[noreturn]] void delegate_call_failed(std::string_view callback, std::string_view error);

// Runs one call into the application's delegate. A call that throws is a
// programming error of the application and ends the process.
template <class F>
decltype(auto) call_delegate(std::string_view callback, F&& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        delegate_call_failed(callback, e.what());
    } catch (...) {
        delegate_call_failed(callback, "unknown exception");
    }
}

}  // namespace ov::client
