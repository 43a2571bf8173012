#pragma once

#include <QString>

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ov::services {

// What reading one keychain item found: its content, no such item, or a
// keychain that could not answer (locked, absent, unreachable). Only "no
// such item" says that nothing is stored; an unavailable keychain says
// nothing about the item.
template <class T>
class [[nodiscard]] KeychainRead {
public:
    static KeychainRead found(T value) { return KeychainRead(std::in_place_index<0>, std::move(value)); }
    static KeychainRead noItem() { return KeychainRead(std::in_place_index<1>, NoItem{}); }
    static KeychainRead unavailable(QString reason) {
        return KeychainRead(std::in_place_index<2>, Unavailable{std::move(reason)});
    }

    bool isFound() const { return state_.index() == 0; }
    bool isNoItem() const { return state_.index() == 1; }
    bool isUnavailable() const { return state_.index() == 2; }

    const T& value() const& {
        assert(isFound());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(isFound());
        return std::get<0>(std::move(state_));
    }

    // Why the keychain could not answer.
    const QString& reason() const {
        assert(isUnavailable());
        return std::get<2>(state_).reason;
    }

    // Converts a found content with `convert`, which returns an optional
    // value: content that does not convert counts as no item.
    template <class F>
    auto convert(F&& convert) const -> KeychainRead<typename std::invoke_result_t<F, const T&>::value_type> {
        using Converted = KeychainRead<typename std::invoke_result_t<F, const T&>::value_type>;
        if (isUnavailable()) return Converted::unavailable(reason());
        if (isNoItem()) return Converted::noItem();
        auto converted = std::forward<F>(convert)(value());
        if (!converted) return Converted::noItem();
        return Converted::found(std::move(*converted));
    }

private:
    struct NoItem {};
    struct Unavailable {
        QString reason;
    };

    template <std::size_t I, class V>
    KeychainRead(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v)) {}

    std::variant<T, NoItem, Unavailable> state_;
};

// What a keychain write or delete reports: done, or why it was not.
class KeychainWrite {
public:
    static KeychainWrite done() { return KeychainWrite(); }
    static KeychainWrite failed(QString reason) { return KeychainWrite(std::move(reason)); }

    bool ok() const { return !failure_.has_value(); }

    const QString& reason() const {
        assert(!ok());
        return *failure_;
    }

private:
    KeychainWrite() = default;
    explicit KeychainWrite(QString reason) : failure_(std::move(reason)) {}

    std::optional<QString> failure_;
};

}  // namespace ov::services
