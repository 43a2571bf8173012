/*
 * Checks compact signed tokens and turns their claims into the structs the signalling server
 * routes by; it also parses the public key those checks need. The three token readers all go
 * through `verified_claims`, which splits the token, checks algorithm and signature, and only then
 * looks at type and expiry. Each reader then takes the claims its own kind of token carries.
 * Nothing is kept between calls, and the first failed check ends the read with an `Error`, so a
 * caller gets either a complete result or none.
 */
#include "testing/signal_server/fixture_tokens.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "client/token/base64url.hpp"
#include "client/token/strict_json.hpp"

namespace ov::testing {
namespace {

using nlohmann::json;

constexpr std::uint64_t clock_tolerance_seconds = 60;

// The view borrows the bytes, so it is valid only while the vector lives unchanged.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<json> decode_json_part(std::string_view part) {
    auto bytes = client::base64url_decode(part);
    if (!bytes.ok()) return std::move(bytes).error();
    return client::read_json_object(as_text(*bytes));
}

// An absent member and one that is not a string look the same to the caller. Comparing the result
// directly with a text is fine: an empty optional equals no string.
std::optional<std::string> string_member(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// One item that is not a string voids the whole list. An empty array is still a list and gives an
// empty vector, not an empty optional.
std::optional<std::vector<std::string>> string_list_member(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const json& item : *found) {
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

Error missing(const char* name) {
    return Error(std::string("claim ") + name + " missing or of the wrong type");
}

// The claims of a token signed by `key`, of type `type` and not expired.
Result<json> verified_claims(std::string_view token, const FixtureKey& key, std::string_view type,
                             std::uint64_t now) {
    // Exactly two dots are required: "a.b.c" gives first = 1 and second = 3, while "a.b" and
    // "a.b.c.d" are refused.
    const auto first = token.find('.');
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return Error("token is not three dot-separated parts");
    }
    const auto header = decode_json_part(token.substr(0, first));
    if (!header.ok()) return header.error().context("token header");
    if (string_member(*header, "alg") != "EdDSA") return Error("token algorithm is not EdDSA");

    const auto signature = client::base64url_decode(token.substr(second + 1));
    if (!signature.ok()) return signature.error().context("token signature");
    // The signature covers the encoded text of the first two parts with the dot between them, not
    // the decoded JSON.
    const std::string_view input = token.substr(0, second);
    // libsodium returns 1 when it is already initialised, so repeating this for every token is
    // fine and only a negative value is a failure.
    if (sodium_init() < 0) return Error("libsodium could not be initialised");
    // The length has to be checked first, because the verification reads crypto_sign_BYTES bytes
    // from the pointer whatever the vector's size.
    if (signature->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(input.data()),
                                    input.size(), key.data()) != 0) {
        return Error("token not signed by the fixture key");
    }

    // The claims are decoded only now that the signature holds. For "a.b.c" this takes one
    // character from position 2.
    auto claims = decode_json_part(token.substr(first + 1, second - first - 1));
    if (!claims.ok()) return claims.error().context("token claims");
    if (string_member(*claims, "typ") != type) return Error("token is not of type " + std::string(type));
    const auto exp = claims->find("exp");
    // A negative or fractional number is not unsigned in nlohmann's terms and is refused here too.
    if (exp == claims->end() || !exp->is_number_unsigned()) return missing("exp");
    const auto expiry = exp->get<std::uint64_t>();
    // `now > expiry` comes first because the unsigned subtraction would wrap for a token that has
    // not expired. With exp = 1000 a token still passes at 1060 and is refused at 1061.
    if (now > expiry && now - expiry > clock_tolerance_seconds) return Error("token expired");
    return claims;
}

bool is_remote_id(std::string_view text) {
    return text.size() == 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Result<DeviceClaims> read_device_token(std::string_view token, const FixtureKey& key, std::uint64_t now) {
    const auto claims = verified_claims(token, key, "device", now);
    if (!claims.ok()) return claims.error();
    auto rid = string_member(*claims, "rid");
    if (!rid) return missing("rid");
    if (!is_remote_id(*rid)) return Error("claim rid is not a nine-digit remote ID");
    return DeviceClaims{std::move(*rid)};
}

Result<SessionRoute> read_session_token(std::string_view token, const FixtureKey& key, std::uint64_t now) {
    const auto claims = verified_claims(token, key, "session", now);
    if (!claims.ok()) return claims.error();
    // The audience may be a single string or an array of which one entry names the relay.
    const auto aud = claims->find("aud");
    const bool for_relay =
        aud != claims->end() &&
        ((aud->is_string() && *aud == "orvane-relay") ||
         (aud->is_array() && std::find(aud->begin(), aud->end(), "orvane-relay") != aud->end()));
    if (!for_relay) return Error("token is not for orvane-relay");
    SessionRoute route;
    auto sid = string_member(*claims, "sid");
    auto tgt = string_member(*claims, "tgt");
    auto sub = string_member(*claims, "sub");
    if (!sid) return missing("sid");
    if (!tgt) return missing("tgt");
    if (!sub) return missing("sub");
    // An absent `mode`, or one with another value, means an attended session rather than an error.
    return SessionRoute{std::move(*sid), std::move(*tgt), std::move(*sub),
                        string_member(*claims, "mode") == "unattended"};
}

Result<WakeClaims> read_wake_token(std::string_view token, const FixtureKey& key, std::uint64_t now) {
    const auto claims = verified_claims(token, key, "wake", now);
    if (!claims.ok()) return claims.error();
    auto tgt = string_member(*claims, "tgt");
    auto mac_texts = string_list_member(*claims, "macs");
    auto helpers = string_list_member(*claims, "helpers");
    if (!tgt) return missing("tgt");
    if (!mac_texts) return missing("macs");
    if (!helpers) return missing("helpers");
    WakeClaims wake{std::move(*tgt), {}, std::move(*helpers)};
    // One unreadable address refuses the whole token; an empty list passes and leaves `macs`
    // empty.
    for (const std::string& text : *mac_texts) {
        const auto mac = client::parse_mac_text(text);
        if (!mac) return Error("claim macs holds something other than a hardware address");
        wake.macs.push_back(*mac);
    }
    return wake;
}

Result<FixtureKey> parse_fixture_key(std::string_view text) {
    // For text that is all white space both searches find nothing, so the view becomes empty and
    // fails the length check below.
    const auto begin = text.find_first_not_of(" \t\r\n");
    const auto end = text.find_last_not_of(" \t\r\n");
    text = begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin + 1);
    FixtureKey key{};
    std::size_t written = 0;
    const char* stop = nullptr;
    // Given a `stop` pointer, sodium_hex2bin reports success even when it halts at a character
    // that is not hex, so `written` and `stop` must be checked as well. A 'g' at index 10 leaves
    // written = 5 and is refused.
    if (text.size() != 2 * key.size() ||
        sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &written, &stop) != 0 ||
        written != key.size() || stop != text.data() + text.size()) {
        return Error("the key must be 64 hex digits (an Ed25519 public key)");
    }
    return key;
}

}  // namespace ov::testing
