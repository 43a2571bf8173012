#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bindings/bridge_internal_error.hpp"
#include "bindings/fatal.hpp"
#include "bindings/interface_check.hpp"
#include "bindings/records.hpp"
#include "ov_client.h"

// The one routine through which every call into the engine runs.
namespace ov::bindings {

// Reads the declared error out of a status's error buffer (and frees it).
using ErrorHandler = CoreError (*)(ByteBuffer);

// Turns the status the engine left into nothing (success) or a thrown error:
// CoreError for code 1 with a handler, BridgeInternalError otherwise. Code 3
// stops the program. Frees the error buffer wherever the code defines one.
void checkCallStatus(CallStatus& status, ErrorHandler errorHandler);

// Runs `call` with a fresh status after the interface check, and returns its
// raw result when the engine reported success.
template <class Call>
auto callCore(Call&& call, ErrorHandler errorHandler = nullptr) {
    ensureCoreInitialized();
    CallStatus status{0, ByteBuffer{0, 0, nullptr}};
    if constexpr (std::is_void_v<std::invoke_result_t<Call&, CallStatus*>>) {
        call(&status);
        checkCallStatus(status, errorHandler);
    } else {
        auto result = call(&status);
        checkCallStatus(status, errorHandler);
        return result;
    }
}

// Calls `exported` with `arguments` (already lowered, in order) and the status last.
template <class Export, class... Arguments>
auto callExport(Export exported, std::tuple<Arguments...> arguments, CallStatus* status) {
    return std::apply([&](Arguments... lowered) { return exported(lowered..., status); }, arguments);
}

// Stops the program for a bridge error in an operation that declares none.
[[noreturn]] void stopOnUndeclaredError(std::string_view operation, const std::exception& error,
                                        CodeLocation where);

// Runs the body of an operation that declares no error: every failure of it
// is a broken contract with the engine and stops the program, naming the
// operation and the error.
template <class Body>
auto declaringNoError(std::string_view operation, Body&& body, CodeLocation where = CodeLocation::here()) {
    try {
        return body();
    } catch (const BridgeInternalError& error) {
        stopOnUndeclaredError(operation, error, where);
    } catch (const CoreError& error) {
        stopOnUndeclaredError(operation, error, where);
    }
}

}  // namespace ov::bindings
