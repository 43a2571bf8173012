/*
 * Reads a token's header and claims from JSON text into plain structs. Both readers first parse
 * the text into a strict object, then pull members from it through a typed accessor whose errors
 * name the member and the problem but not its value. Only presence and type are checked here; what
 * a value means is left to the caller.
 */
#include "client/token/token_claims.hpp"

#include <nlohmann/json.hpp>

#include "client/token/strict_json.hpp"

namespace ov::client {
namespace {

using nlohmann::json;

Error member_error(std::string_view name, std::string_view problem) {
    return Error("member \"" + std::string(name) + "\" " + std::string(problem));
}

// Typed access to the members of one object. An optional member given as
// null counts as missing; a required one given as null has the wrong type.
class Members {
public:
    // Keeps only a reference, so the parsed object must outlive this accessor.
    explicit Members(const json& object) : object_(object) {}

    Result<std::string> required_string(std::string_view name) const {
        const json* value = find(name);
        if (!value) return member_error(name, "is missing");
        if (!value->is_string()) return member_error(name, "must be a string");
        return value->get<std::string>();
    }

    Result<std::optional<std::string>> optional_string(std::string_view name) const {
        const json* value = find(name);
        // Missing and null both give a successful result holding an empty optional; an empty
        // string is a value and comes back as one.
        if (!value || value->is_null()) return std::optional<std::string>();
        if (!value->is_string()) return member_error(name, "must be a string or null");
        return std::optional<std::string>(value->get<std::string>());
    }

    // Only a non-negative integer literal that fits 64 bits: no sign, no
    // fraction or exponent, no string.
    Result<std::uint64_t> required_unsigned(std::string_view name) const {
        const json* value = find(name);
        if (!value) return member_error(name, "is missing");
        // The parser stores a non-negative integer literal as unsigned, but -1 as signed, and 1.0
        // or 18446744073709551616 (2^64) as floating point, so those three fail here.
        if (!value->is_number_unsigned()) return member_error(name, "must be an unsigned 64-bit integer");
        return value->get<std::uint64_t>();
    }

    Result<std::vector<std::string>> required_string_or_strings(std::string_view name) const {
        const json* value = find(name);
        if (!value) return member_error(name, "is missing");
        if (value->is_string()) return std::vector<std::string>{value->get<std::string>()};
        if (value->is_array()) {
            std::vector<std::string> strings;
            strings.reserve(value->size());
            for (const json& element : *value) {
                // Stopping early leaves the list shorter than the array, which the size check
                // below turns into the type error: ["a",1] gives 1 against 2. An empty array
                // passes as an empty list.
                if (!element.is_string()) break;
                strings.push_back(element.get<std::string>());
            }
            if (strings.size() == value->size()) return strings;
        }
        return member_error(name, "must be a string or an array of strings");
    }

private:
    // The result points into the object and is null only for an absent member; a member holding
    // null gives a valid pointer, so callers can tell the two apart.
    const json* find(std::string_view name) const {
        const auto it = object_.find(name);
        return it == object_.end() ? nullptr : &*it;
    }

    const json& object_;
};

// Moves a member's value into `out`, or keeps the first error.
template <class T, class U>
bool take(Result<T> result, U& out, std::optional<Error>& error) {
    if (!result.ok()) {
        error = std::move(result).error();
        return false;
    }
    out = std::move(*result);
    return true;
}

}  // namespace

Result<Header> read_header(std::string_view json_text) {
    auto object = read_json_object(json_text);
    if (!object.ok()) return std::move(object).error();
    auto alg = Members(*object).required_string("alg");
    if (!alg.ok()) return std::move(alg).error();
    return Header{std::move(*alg)};
}

Result<Claims> read_claims(std::string_view json_text) {
    auto object = read_json_object(json_text);
    if (!object.ok()) return std::move(object).error();
    const Members members(*object);

    Claims claims;
    std::optional<Error> error;
    // The chain runs in order and stops at the first failure, so claims lacking both "sid" and
    // "exp" are reported for "sid" alone. A failed read always sets the error, which is what makes
    // dereferencing it below valid.
    const bool read = take(members.required_string("sub"), claims.sub, error) &&
                      take(members.required_string("sid"), claims.sid, error) &&
                      take(members.required_string("tgt"), claims.tgt, error) &&
                      take(members.required_string("mode"), claims.mode, error) &&
                      take(members.required_unsigned("exp"), claims.exp, error) &&
                      take(members.required_string_or_strings("aud"), claims.aud, error) &&
                      take(members.optional_string("iss"), claims.iss, error) &&
                      take(members.optional_string("typ"), claims.typ, error) &&
                      take(members.optional_string("lbl"), claims.lbl, error) &&
                      take(members.required_string("vk"), claims.vk, error) &&
                      take(members.optional_string("hk"), claims.hk, error);
    if (!read) return std::move(*error);
    return claims;
}

}  // namespace ov::client
