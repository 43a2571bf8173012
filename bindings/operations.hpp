#pragma once

#include <functional>
#include <string_view>
#include <type_traits>

#include "bindings/call_core.hpp"
#include "bindings/record_converters.hpp"

// The two kinds of operation of the bindings, over callCore.
namespace ov::bindings {

// The error reader of the operations that declare CoreError.
CoreError readCoreError(ByteBuffer buffer);

// Converts a raw result: a buffer with `Converter`, an i8 as a Bool.
template <class Converter>
inline constexpr auto liftWith = [](const ByteBuffer& buffer) { return Converter::lift(buffer); };
inline constexpr auto liftBool = [](std::int8_t value) { return BoolConverter::lift(value); };

// Runs `call` through callCore and converts its raw result with `lift`;
// throws nothing: any failure (of the call, a nested call or the lifting)
// stops the program, naming `operation`.
template <class Call, class Lift = std::identity>
auto operationDeclaringNoError(std::string_view operation, Call&& call, Lift lift = {},
                               CodeLocation where = CodeLocation::here()) {
    return declaringNoError(
        operation,
        [&] {
            if constexpr (std::is_void_v<std::invoke_result_t<Call&, CallStatus*>>) {
                callCore(call);
            } else {
                return lift(callCore(call));
            }
        },
        where);
}

// Runs `call` through callCore with the CoreError reader and converts its raw
// result with `lift`: throws CoreError or BridgeInternalError.
template <class Call, class Lift = std::identity>
auto operationDeclaringCoreError(Call&& call, Lift lift = {}) {
    if constexpr (std::is_void_v<std::invoke_result_t<Call&, CallStatus*>>) {
        callCore(call, &readCoreError);
    } else {
        return lift(callCore(call, &readCoreError));
    }
}

}  // namespace ov::bindings
