/*
 * Carries either a result or the error that prevented it, so that failure travels in the return
 * type. Both constructors are implicit, which lets a function return a plain value or a plain
 * error. Callers test ok() first, then take value() or error(); the accessors assert that the
 * matching side is held.
 */
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace ov::services {

// A value or an error. Every fallible operation of the web client returns one.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return checked_value(); }
    // The cast only lets both overloads share checked_value(), which changes nothing.
    const T& value() const& { return const_cast<Expected*>(this)->checked_value(); }
    T&& value() && { return std::move(checked_value()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& {
        assert(!ok());
        return std::get<1>(state_);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

private:
    T& checked_value() {
        assert(ok());
        return std::get<0>(state_);
    }

    std::variant<T, E> state_;
};

// For operations with nothing to return: success is the absence of an error, so a
// default-constructed object is ok.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    Expected(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const E& error() const& {
        assert(!ok());
        return *error_;
    }
    E&& error() && {
        assert(!ok());
        return std::move(*error_);
    }

private:
    std::optional<E> error_;
};

}  // namespace ov::services
