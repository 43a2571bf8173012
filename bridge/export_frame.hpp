#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bridge/byte_buffer.hpp"
#include "bridge/codec/convert.hpp"
#include "bridge/ov_client.h"
#include "client/lib/core_error.hpp"
#include "proto/base/result.hpp"

// The frame every export runs its body in: arguments are lifted with their
// names in the failure text, a declared error becomes status 1, and any
// other failure status 2 with its message. Nothing unwinds across the
// interface; a failed call returns the zero value of its result.
namespace ov::bridge {

// An argument that could not be lifted.
class ArgumentError : public std::runtime_error {
public:
    ArgumentError(std::string_view name, std::string_view reason)
        : std::runtime_error("Failed to convert arg '" + std::string(name) + "': " + std::string(reason)) {}
};

// Lifts argument `name` from a buffer the export has taken over.
template <class T>
T lift_arg(std::string_view name, const OwnedBuffer& buffer) {
    const auto bytes = buffer.bytes();
    try {
        return lift_bytes<T>(bytes);
    } catch (const LiftError& error) {
        throw ArgumentError(name, error.what());
    }
}

// A Bool argument: only 0 and 1 are accepted.
bool lift_bool(std::string_view name, std::int8_t byte);

// A top-level string argument, taken as it is.
inline std::string text_arg(const OwnedBuffer& buffer) {
    return text_from(buffer.bytes());
}

void report_declared(CallStatus* status, const client::CoreError& error);
void report_unexpected(CallStatus* status, std::string_view message);

template <class R>
constexpr R zero_value() {
    if constexpr (!std::is_void_v<R>) return R{};
}

// Runs `body` and returns what it returns.
template <class F>
auto call(CallStatus* status, F&& body) noexcept -> decltype(body()) {
    using R = decltype(body());
    try {
        return body();
    } catch (const std::exception& failure) {
        report_unexpected(status, failure.what());
    } catch (...) {
        report_unexpected(status, "Unknown panic!");
    }
    return zero_value<R>();
}

template <class T>
struct DeclaredResult;
template <class T>
struct DeclaredResult<Result<T, client::CoreError>> {
    using type = T;
};

// Runs `body`, which returns a `Result<T, CoreError>`, and returns its value;
// its error becomes status 1.
template <class F>
auto call_declaring(CallStatus* status, F&& body) noexcept ->
    typename DeclaredResult<decltype(body())>::type {
    using R = typename DeclaredResult<decltype(body())>::type;
    return call(status, [&]() -> R {
        auto result = body();
        if (!result) {
            report_declared(status, result.error());
            return zero_value<R>();
        }
        if constexpr (!std::is_void_v<R>) return std::move(result).value();
    });
}

}  // namespace ov::bridge
