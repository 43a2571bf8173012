#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bindings/delegate_converters.hpp"
#include "bindings/value_converters.hpp"
#include "ov_client.h"

// The C entry points through which the engine calls a delegate: each finds
// the delegate by its handle, converts the arguments, calls the method and
// writes its result. A failure becomes status code 2 with the failure's
// name; no exception ever leaves an entry.
namespace ov::bindings::callbacks {

// How each kind of argument arrives: `take` owns it at once (so a received
// buffer is freed on every path), `lift` converts it.
struct Text {
    using CForm = ByteBuffer;
    static ReceivedBuffer take(const ByteBuffer& buffer) { return ReceivedBuffer{buffer}; }
    static std::string lift(ReceivedBuffer&& buffer) { return StringConverter::lift(std::move(buffer)); }
};

template <class Converter>
struct Buffer {
    using CForm = ByteBuffer;
    static ReceivedBuffer take(const ByteBuffer& buffer) { return ReceivedBuffer{buffer}; }
    static typename Converter::Value lift(ReceivedBuffer&& buffer) {
        return Converter::lift(std::move(buffer));
    }
};

struct Flag {
    using CForm = std::int8_t;
    static std::int8_t take(std::int8_t value) { return value; }
    static bool lift(std::int8_t value) { return BoolConverter::lift(value); }
};

template <class T>
struct Plain {
    using CForm = T;
    static T take(T value) { return value; }
    static T lift(T value) { return value; }
};

// How the result goes into the engine's out slot.
struct NoResult {
    using Slot = std::int8_t;
};
struct BoolResult {
    using Slot = std::int8_t;
    static void store(std::int8_t* slot, bool value) { *slot = BoolConverter::lower(value); }
};
struct OptionalTextResult {
    using Slot = ByteBuffer;
    static void store(ByteBuffer* slot, const std::optional<std::string>& value) {
        *slot = OptionalStringConverter::lower(value);
    }
};

// Sets status code 2 with `text` in a new engine buffer.
void reportFailure(CallStatus* status, std::string_view text) noexcept;

// The diagnostic for a `free` of a handle that is not registered.
void reportMissingHandle(std::string_view interfaceName, std::uint64_t handle) noexcept;

template <class... Arguments, class Owned, std::size_t... I>
auto liftAll(Owned& owned, std::index_sequence<I...>) {
    // Braces: converted in declaration order.
    return std::tuple<decltype(Arguments::lift(std::move(std::get<I>(owned))))...>{
        Arguments::lift(std::move(std::get<I>(owned)))...};
}

template <class Delegate, auto method, class Result, class... Arguments>
void methodEntry(std::uint64_t handle, typename Arguments::CForm... arguments,
                 typename Result::Slot* outReturn, CallStatus* status) noexcept {
    std::tuple<decltype(Arguments::take(arguments))...> owned{Arguments::take(arguments)...};
    try {
        auto delegate = DelegateConverter<Delegate>::handleMap().get(handle);
        auto values = liftAll<Arguments...>(owned, std::index_sequence_for<Arguments...>{});
        auto call = [&](auto&&... value) { return ((*delegate).*method)(std::move(value)...); };
        if constexpr (std::is_same_v<Result, NoResult>) {
            std::apply(call, std::move(values));
        } else {
            auto result = std::apply(call, std::move(values));
            delegate.reset();
            Result::store(outReturn, result);
        }
    } catch (const BridgeInternalError& error) {
        reportFailure(status, error.caseName());
    } catch (const std::exception& error) {
        reportFailure(status, error.what());
    } catch (...) {
        reportFailure(status, "unknown failure");
    }
}

// The engine holds no more references to `handle`: the map lets the delegate go.
template <class Delegate>
void freeEntry(std::uint64_t handle) noexcept {
    std::shared_ptr<Delegate> released;
    try {
        released = DelegateConverter<Delegate>::handleMap().remove(handle);
    } catch (const BridgeInternalError&) {
        reportMissingHandle(DelegateConverter<Delegate>::interfaceName(), handle);
    }
    // The delegate goes here, after the map's lock, so its teardown may call the engine.
}

}  // namespace ov::bindings::callbacks
