/*
 * Carries the outcome of a fallible call as either a value or an Error; the void specialisation
 * needs only an optional Error. Callers test ok() first and then take one side, since the
 * accessors merely assert that the right side is there. On an rvalue Result they give the content
 * up for moving, which is how errors travel up the call chain.
 */
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "proto/base/error.hpp"

namespace ov {

// A value or the engine's error. Every fallible engine operation returns one.
template <class T>
class [[nodiscard]] Result {
public:
    // Implicit, like the Error constructor, so a function can return a bare value or a bare Error.
    // The index picks the alternative, whatever T converts to.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    // Tells success, not the value: a Result<bool> holding false still tests true, so its flag
    // must be read through operator*.
    explicit operator bool() const { return ok(); }

    T& value() & { return checked_value(); }
    const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
    T&& value() && { return std::move(checked_value()); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& {
        assert(!ok());
        return std::get<1>(state_);
    }
    Error&& error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

private:
    T& checked_value() {
        assert(ok());
        return std::get<0>(state_);
    }

    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Error& error() const& {
        assert(!ok());
        return *error_;
    }
    Error&& error() && {
        assert(!ok());
        return std::move(*error_);
    }

private:
    std::optional<Error> error_;
};

}  // namespace ov
