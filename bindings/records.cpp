/*
 * Builds the text description of a CoreError and the hashes that let the records serve as keys in
 * unordered containers. Each std::hash specialization feeds its record's fields to a Hasher, which
 * folds them one by one into a single number. The records that contain other records or lists rely
 * on the overloads of Hasher::add to go through the parts.
 */
#include "bindings/records.hpp"

#include <cstdio>
#include <functional>
#include <string_view>
#include <type_traits>

namespace ov::bindings {
namespace {

// The message as a quoted literal with its special characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text,
                // would otherwise be negative, count as control characters and be escaped.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Any kind other than InvalidArgument is named Network, so a third kind needs a branch of its own.
std::string_view caseName(CoreError::Case kind) {
    return kind == CoreError::Case::InvalidArgument ? "InvalidArgument" : "Network";
}

// Feeds values one after the other into one hash.
class Hasher {
public:
    // The general case, for types that std::hash supports, including the records specialized
    // below. The more specific overloads win for floats, flags, lists, bytes and optionals.
    template <class T>
    Hasher& add(const T& value) {
        mix(std::hash<T>{}(value));
        return *this;
    }
    // 0.0f and -0.0f compare equal, so both are hashed as 0.0f. Naming add<float> selects the
    // template; a plain add would call this overload again without end.
    Hasher& add(float value) { return add<float>(value == 0.0f ? 0.0f : value); }
    Hasher& add(bool value) { return add<bool>(value); }
    // The length goes in first, so an empty list still leaves a trace and the boundary between a
    // list and the next field counts.
    template <class T>
    Hasher& add(const std::vector<T>& items) {
        add(items.size());
        for (const auto& item : items) add(item);
        return *this;
    }
    // Hashes the whole block as one string instead of mixing it byte by byte, which matters for
    // the data of a video frame.
    Hasher& add(const Bytes& bytes) {
        return add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // The presence flag keeps an absent value apart from a present but empty one.
    template <class T>
    Hasher& add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
        return *this;
    }
    std::size_t value() const { return state_; }

private:
    // The old state enters the sum through the shifts, so the order of the fields counts: 1920 by
    // 1080 and 1080 by 1920 take different paths. The added constant makes even a zero hash change
    // a zero state.
    void mix(std::size_t h) { state_ ^= h + 0x9E3779B97F4A7C15ull + (state_ << 6) + (state_ >> 2); }
    std::size_t state_ = 0;
};

}  // namespace

// The description quotes the member message_, since the parameter has been moved from by then;
// message_ must therefore be declared before description_. A Network error with the message a"b
// gives OrvaneCore.CoreError.Network(message: "a\"b").
CoreError::CoreError(Case kind, std::string message)
    : kind_(kind),
      message_(std::move(message)),
      description_("OrvaneCore.CoreError." + std::string(caseName(kind)) + "(message: " + quoted(message_) +
                   ")") {}

}  // namespace ov::bindings

using ov::bindings::Hasher;
namespace b = ov::bindings;

// Here and below, hash only fields that equality compares, because equal values must give equal
// hashes.
std::size_t std::hash<b::DisplayInfo>::operator()(const b::DisplayInfo& v) const noexcept {
    return Hasher{}.add(v.id).add(v.name).add(v.width).add(v.height).value();
}
std::size_t std::hash<b::IdentityKey>::operator()(const b::IdentityKey& v) const noexcept {
    return Hasher{}.add(v.secret).add(v.publicKey).value();
}
std::size_t std::hash<b::NetworkCard>::operator()(const b::NetworkCard& v) const noexcept {
    return Hasher{}.add(v.mac).add(v.ipv4).add(v.prefix).add(v.wired).value();
}
// The cards are hashed through the NetworkCard specialization, the gateway through the optional
// overload.
std::size_t std::hash<b::NetworkInfo>::operator()(const b::NetworkInfo& v) const noexcept {
    return Hasher{}.add(v.cards).add(v.gatewayMac).value();
}
std::size_t std::hash<b::RemoteEntry>::operator()(const b::RemoteEntry& v) const noexcept {
    return Hasher{}.add(v.name).add(v.dir).add(v.size).add(v.modified).value();
}
std::size_t std::hash<b::Resolution>::operator()(const b::Resolution& v) const noexcept {
    return Hasher{}.add(v.width).add(v.height).value();
}
std::size_t std::hash<b::ServerInfo>::operator()(const b::ServerInfo& v) const noexcept {
    return Hasher{}.add(v.host).add(v.port).add(v.certSha256).value();
}
// Covers the frame's complete data, so the cost grows with the size of the frame.
std::size_t std::hash<b::VideoFrame>::operator()(const b::VideoFrame& v) const noexcept {
    return Hasher{}
        .add(v.sequence)
        .add(v.keyframe)
        .add(v.codec)
        .add(v.width)
        .add(v.height)
        .add(v.parameterSets)
        .add(v.data)
        .add(v.captureUs)
        .value();
}
std::size_t std::hash<b::InputEvent>::operator()(const b::InputEvent& v) const noexcept {
    Hasher hasher;
    // The kind of event goes in first, so a move and a scroll with the same two numbers start from
    // different states.
    hasher.add(v.action.index());
    std::visit(
        [&](const auto& action) {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, b::InputEvent::MouseMove>) {
                hasher.add(action.x).add(action.y);
            } else if constexpr (std::is_same_v<Action, b::InputEvent::MouseButtonChange>) {
                hasher.add(action.button).add(action.down).add(action.x).add(action.y).add(action.clicks);
            } else if constexpr (std::is_same_v<Action, b::InputEvent::Scroll>) {
                hasher.add(action.dx).add(action.dy);
            } else {
                hasher.add(action.hid).add(action.down);
            }
        },
        v.action);
    return hasher.value();
}
// The description is left out, since it is derived from the kind and the message.
std::size_t std::hash<b::CoreError>::operator()(const b::CoreError& v) const noexcept {
    return Hasher{}.add(v.kind()).add(v.message()).value();
}
