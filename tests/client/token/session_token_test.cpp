/*
 * Runs verify_session_token over a table of tokens and checks each outcome, chiefly which error
 * wins when several could apply. A Row holds a function that builds its token from a Fixture, what
 * the host supplies, and the expected result. check() makes a new Fixture for the row, builds
 * token and keys from it, and compares the outcome. Rows are listed in the order in which the
 * steps are expected to run: header, signature, claims text, clock, expiry, audience, issuer,
 * type, target, host key, then viewer key. A last test uses the real system clock.
 */
#include "client/token/session_token.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "client/token/base64url.hpp"
#include "testing/token/token_minter.hpp"

namespace ov::client {
namespace {

using nlohmann::json;
using ov::testing::CompactToken;
using ov::testing::encode_segment;
using ov::testing::TokenMinter;

// Both the exp of the usual claims and the default time of the check, so a plain row already shows
// that a session is still good in the very second it expires. With the 60 s of tolerance,
// 1,900,000,060 is accepted and 1,900,000,061 refused.
constexpr std::uint64_t expiry = 1'900'000'000;
const std::string remote_id = "123456789";
const std::string issuer = "https://api.orvane.example";

// Gives 32 consecutive byte values, so different starts make different keys: key_from(1) is 1 to
// 32, key_from(2) is 2 to 33 and key_from(101) is 101 to 132.
std::array<std::uint8_t, 32> key_from(std::uint8_t first) {
    std::array<std::uint8_t, 32> key;
    std::iota(key.begin(), key.end(), first);
    return key;
}

// 32 bytes that decode to no point of the curve (y = 2 has no x).
constexpr SigningKey not_a_point = {2};

// Two key holders: the web service's signer and someone else.
struct Fixture {
    // The rows need these two to hold different key pairs: a token minted by stranger must fail
    // against signer's public key.
    TokenMinter signer;
    TokenMinter stranger;
    // check() passes identity as the host's own key, which a hk claim has to match. viewer_key
    // goes into the vk claim and must come back in the verified session. The two differ, so mixing
    // them up would show.
    std::array<std::uint8_t, 32> identity = key_from(1);
    std::array<std::uint8_t, 32> viewer_key = key_from(101);

    // Builds fresh claims on each call, so a row can edit them freely. What is not set here keeps
    // the defaults of SessionClaims, and the expectations rely on those: sid "session-1", label
    // "Ana" and, when lbl is absent or blank, the subject "user-7".
    json claims() const {
        ov::testing::SessionClaims claims;
        claims.tgt = remote_id;
        claims.exp = expiry;
        claims.vk = viewer_key;
        return claims.to_json();
    }

    CompactToken parts() const { return signer.mint_texts(TokenMinter::default_header, claims().dump()); }
};

using MakeToken = std::function<std::string(const Fixture&)>;

// A valid token whose claims are edited before signing.
MakeToken edited(std::function<void(json&)> edit) {
    // The edit is captured by value because the returned function runs later, in check(), when the
    // caller's temporaries are gone. Signing follows the edit, so the signature is good and the
    // row gets as far as the claim checks.
    return [edit](const Fixture& f) {
        json claims = f.claims();
        edit(claims);
        return f.signer.mint(claims);
    };
}

// A valid token whose claims text starts with `raw_members` verbatim, after
// dropping the member `replaces` (if any) from the usual claims.
MakeToken spliced(std::string raw_members, std::string replaces = "") {
    // Works on text because a json object can neither hold one name twice nor keep a number's
    // spelling, such as 19e8.
    return [raw_members, replaces](const Fixture& f) {
        json claims = f.claims();
        // Without this, a row that respells a claim would fail as a duplicate member rather than
        // for its value.
        if (!replaces.empty()) claims.erase(replaces);
        // substr(1) drops the opening brace of the dump, so raw "x":1 and {"aud":...} become
        // {"x":1,"aud":...}. The claims must still have a member left, or the comma would stand
        // right before the closing brace.
        const std::string text = "{" + raw_members + "," + claims.dump().substr(1);
        return f.signer.mint_texts(TokenMinter::default_header, text).text();
    };
}

// The usual claims signed under this verbatim header text.
MakeToken with_header(std::string header_json) {
    return [header_json](const Fixture& f) {
        return f.signer.mint_texts(header_json, f.claims().dump()).text();
    };
}

// This verbatim claims text, signed.
MakeToken with_claims_text(std::function<std::string(const json&)> text) {
    return [text](const Fixture& f) {
        return f.signer.mint_texts(TokenMinter::default_header, text(f.claims())).text();
    };
}

// A valid token taken apart and changed after signing.
MakeToken tampered(std::function<void(CompactToken&, const Fixture&)> change) {
    // The old signature stays unless the change itself replaces it, so an altered header or claims
    // segment no longer matches it. The row then shows whether an earlier step or the signature
    // check refuses the token.
    return [change](const Fixture& f) {
        CompactToken token = f.parts();
        change(token, f);
        return token.text();
    };
}

// Segments changed first, then signed as they stand.
MakeToken signed_segments(std::function<void(CompactToken&)> change) {
    return [change](const Fixture& f) {
        CompactToken token = f.parts();
        change(token);
        // Signing again after the change lets a broken claims segment pass the signature check, so
        // the failure comes from decoding the claims.
        return f.signer.sign_segments(token.header, token.claims).text();
    };
}

// Takes the decoded bytes without testing for an error, so call it while the signature segment is
// still as minted.
std::vector<std::uint8_t> signature_of(const CompactToken& token) {
    return *base64url_decode(token.signature);
}

const MakeToken valid = edited([](json&) {});

// Order matters in the mixed cases: a key that is no curve point and then a wrong one come before
// the signer's, so the check must pass over both and go on to the third.
enum class Keys { signer, none, not_a_point_stranger_signer, not_a_point_stranger };

struct Expect {
    std::string message = "";  // empty: accepted
    bool exact = true;         // false: a library's own error; `message` is how it starts
    std::string cause = "";    // how the first cause starts; empty: no cause
    std::string label = "Ana";
    bool unattended = false;
    // The row largest_expiry sets this to the largest 64-bit value. Adding the 60 s of tolerance
    // to it would wrap round to 59, far below that row's time of 3,800,000,000, so the row also
    // covers the overflow case.
    std::uint64_t exp = expiry;
};

Expect accepted(std::string label = "Ana", bool unattended = false) {
    return {.label = std::move(label), .unattended = unattended};
}
Expect refused(std::string message, std::string cause = "") {
    return {.message = std::move(message), .cause = std::move(cause)};
}
// Only the start is compared, as these messages may go on with an offset: a row expecting "invalid
// JSON" need not know the byte.
Expect library_error(std::string start) {
    return {.message = std::move(start), .exact = false};
}

// What the host brings to the check besides the token.
struct Given {
    std::uint64_t now = expiry;
    // Empty switches the issuer check off, even for a foreign iss, but an iss of the wrong JSON
    // type is still refused.
    std::string issuer = "";
    Keys keys = Keys::signer;
    // Rows that must fail earlier set this too, to show that a bad signature or unreadable claims
    // win over the clock's own error.
    bool clock_fails = false;
};

struct Row {
    std::string name;
    MakeToken token;
    Expect expect;
    Given given = {};
};

const std::string unsigned_text = "la sesión no está firmada por Orvane";
const std::string unreadable = "token ilegible";

std::vector<Row> rows() {
    // A row that breaks two things at once fixes the order of the steps:
    // expired_and_for_another_host has both a passed exp and a foreign tgt, and must report the
    // expiry. Swapping two steps in the verifier should make such a row fail.
    std::vector<Row> table = {
        {"valid", valid, accepted()},

        // Three dot-separated parts.
        {"no_dot", [](const Fixture&) { return std::string("abc"); }, refused("token mal formado")},
        {"empty_token", [](const Fixture&) { return std::string(); }, refused("token mal formado")},
        {"two_parts", [](const Fixture& f) { return f.parts().header + "." + f.parts().claims; },
         refused("token mal formado")},
        {"four_parts", [](const Fixture& f) { return f.parts().text() + ".AAAA"; }, refused("token mal formado")},
        {"four_parts_last_empty", [](const Fixture& f) { return f.parts().text() + "."; },
         refused("token mal formado")},
        {"three_empty_parts", [](const Fixture&) { return std::string(".."); }, library_error("invalid JSON")},

        // Header.
        {"header_padding", tampered([](CompactToken& t, const Fixture&) { t.header += "="; }),
         library_error("padding is not allowed")},
        {"header_bad_character", tampered([](CompactToken& t, const Fixture&) { t.header.insert(5, "*"); }),
         library_error("invalid Base64url character at offset 5")},
        {"header_white_space", tampered([](CompactToken& t, const Fixture&) { t.header.insert(0, " "); }),
         library_error("invalid Base64url character at offset 0")},
        {"header_not_json", with_header("EdDSA"), library_error("invalid JSON")},
        {"header_not_object", with_header(R"(["EdDSA"])"), library_error("JSON value is not an object")},
        {"header_alg_missing", with_header(R"({"typ":"JWT"})"), library_error(R"(member "alg" is missing)")},
        {"header_alg_null", with_header(R"({"alg":null})"), library_error(R"(member "alg" must be a string)")},
        {"header_alg_number", with_header(R"({"alg":1})"), library_error(R"(member "alg" must be a string)")},
        {"header_alg_twice", with_header(R"({"alg":"EdDSA","alg":"none"})"),
         library_error("duplicate object member")},
        {"header_trailing_data", with_header(R"({"alg":"EdDSA"}{})"),
         library_error("unexpected data after the JSON value")},
        {"header_members_ignored_and_spacing_signed_as_sent",
         with_header(R"( { "typ" : "JWT", "kid" : "other-key", "alg" : "EdDSA" } )"), accepted()},
        {"alg_lower_case", with_header(R"({"alg":"eddsa"})"), refused("algoritmo de token inesperado")},
        {"alg_trailing_space", with_header(R"({"alg":"EdDSA "})"), refused("algoritmo de token inesperado")},
        {"alg_none_before_signature", tampered([](CompactToken& t, const Fixture&) {
             // Clearing the signature as well pins the order: were its length looked at first, the
             // error would be about 0 bytes instead of the algorithm.
             t.header = encode_segment(std::string_view(R"({"alg":"none"})"));
             t.signature.clear();
         }),
         refused("algoritmo de token inesperado")},

        // Signature shape and keys.
        {"signature_padding", tampered([](CompactToken& t, const Fixture&) { t.signature += "="; }),
         library_error("padding is not allowed")},
        {"signature_bad_character", tampered([](CompactToken& t, const Fixture&) { t.signature[10] = '+'; }),
         library_error("invalid Base64url character at offset 10")},
        {"signature_63_bytes", tampered([](CompactToken& t, const Fixture&) {
             // The shortened signature is encoded again, so it is still valid Base64url and only
             // its length is wrong.
             auto bytes = signature_of(t);
             bytes.pop_back();
             t.signature = encode_segment(bytes);
         }),
         refused("firma mal formada", "an Ed25519 signature has 64 bytes, this one 63")},
        {"signature_65_bytes", tampered([](CompactToken& t, const Fixture&) {
             // The first 64 bytes remain the good signature; the extra zero must be refused, not
             // cut off.
             auto bytes = signature_of(t);
             bytes.push_back(0);
             t.signature = encode_segment(bytes);
         }),
         refused("firma mal formada", "an Ed25519 signature has 64 bytes, this one 65")},
        {"signature_empty", tampered([](CompactToken& t, const Fixture&) { t.signature.clear(); }),
         refused("firma mal formada", "an Ed25519 signature has 64 bytes, this one 0")},
        {"signature_all_zero", tampered([](CompactToken& t, const Fixture&) {
             // Has the right length of 64 bytes, so it passes the shape check and fails only when
             // tried against the keys.
             t.signature = encode_segment(std::vector<std::uint8_t>(64));
         }),
         refused(unsigned_text)},
        {"signature_bit_flipped", tampered([](CompactToken& t, const Fixture&) {
             // Changes one bit of byte 40, in the second half of the signature, and keeps the
             // length, so the refusal must come from the verification itself.
             auto bytes = signature_of(t);
             bytes[40] ^= 0x01;
             t.signature = encode_segment(bytes);
         }),
         refused(unsigned_text)},
        {"signed_by_stranger", [](const Fixture& f) { return f.stranger.mint(f.claims()); }, refused(unsigned_text)},
        {"claims_replaced_after_signing", tampered([](CompactToken& t, const Fixture& f) {
             // Asks for unattended mode under a signature made for the usual claims. Everything
             // still parses, so only the signature can reveal the change.
             json claims = f.claims();
             claims["mode"] = "unattended";
             t.claims = encode_segment(claims.dump());
         }),
         refused(unsigned_text)},
        {"header_replaced_after_signing", tampered([](CompactToken& t, const Fixture&) {
             // Keeps alg at EdDSA so that the algorithm check passes. A kid is ignored in a
             // properly signed header, so the refusal here shows that the header is part of what
             // is signed.
             t.header = encode_segment(std::string_view(R"({"alg":"EdDSA","kid":"1"})"));
         }),
         refused(unsigned_text)},
        {"no_keys", valid, refused(unsigned_text), {.keys = Keys::none}},
        {"keys_invalid_then_wrong_then_signer", valid, accepted(), {.keys = Keys::not_a_point_stranger_signer}},
        {"keys_invalid_then_wrong", valid, refused(unsigned_text), {.keys = Keys::not_a_point_stranger}},
        {"forged_with_unreadable_claims",
         [](const Fixture& f) { return f.stranger.mint_texts(TokenMinter::default_header, "{").text(); },
         refused(unsigned_text)},
        {"forged_with_failing_clock", [](const Fixture& f) { return f.stranger.mint(f.claims()); },
         refused(unsigned_text), {.clock_fails = true}},

        // Claims text.
        {"claims_padding", signed_segments([](CompactToken& t) { t.claims += "="; }),
         library_error("padding is not allowed")},
        {"claims_bad_character", signed_segments([](CompactToken& t) { t.claims.insert(3, "!"); }),
         library_error("invalid Base64url character at offset 3")},
        {"claims_not_json", with_claims_text([](const json&) { return "session"; }),
         refused(unreadable, "invalid JSON")},
        {"claims_not_object", with_claims_text([](const json& c) { return json::array({c}).dump(); }),
         refused(unreadable, "JSON value is not an object")},
        {"claims_trailing_data", with_claims_text([](const json& c) { return c.dump() + "x"; }),
         refused(unreadable, "unexpected data after the JSON value")},
        {"claims_trailing_white_space", with_claims_text([](const json& c) { return c.dump() + " \r\n\t"; }),
         accepted()},
        {"claims_spacing_signed_as_sent", with_claims_text([](const json& c) { return c.dump(4); }), accepted()},
        {"claim_given_twice", spliced(R"("sid":"other-session")"), refused(unreadable, "duplicate object member")},
        {"unknown_claim_given_twice", spliced(R"("x":1,"x":1)"), refused(unreadable, "duplicate object member")},
        {"unknown_claims_ignored", edited([](json& c) {
             // None of these is enforced: nbf lies 1000 s after the time of the check and iat is a
             // string, yet the token is accepted.
             c["nbf"] = expiry + 1000;
             c["iat"] = "later";
             c["extra"] = {{"deep", {1, nullptr, "x"}}};
         }),
         accepted()},
        {"sub_number", edited([](json& c) { c["sub"] = 7; }), refused(unreadable, R"(member "sub" must be a string)")},
        {"lbl_number", edited([](json& c) { c["lbl"] = 7; }), refused(unreadable, R"(member "lbl")")},
        {"iss_boolean_with_issuer_off", edited([](json& c) { c["iss"] = true; }), refused(unreadable, R"(member "iss")")},
        {"hk_number", edited([](json& c) { c["hk"] = 5; }), refused(unreadable, R"(member "hk")")},
        {"exp_negative", edited([](json& c) { c["exp"] = -1; }),
         refused(unreadable, R"(member "exp" must be an unsigned 64-bit integer)")},
        {"exp_fraction", edited([](json& c) { c["exp"] = 1'900'000'000.5; }), refused(unreadable, R"(member "exp")")},
        {"exp_exponent", spliced(R"("exp":19e8)", "exp"), refused(unreadable, R"(member "exp")")},
        {"exp_string", edited([](json& c) { c["exp"] = std::to_string(expiry); }),
         refused(unreadable, R"(member "exp")")},
        {"exp_beyond_64_bits", spliced(R"("exp":18446744073709551616)", "exp"), refused(unreadable, R"(member "exp")")},
        {"aud_number", edited([](json& c) { c["aud"] = 1; }),
         refused(unreadable, R"(member "aud" must be a string or an array of strings)")},
        {"aud_list_with_number", edited([](json& c) { c["aud"] = {"orvane-relay", 1}; }),
         refused(unreadable, R"(member "aud")")},
        {"aud_object", edited([](json& c) { c["aud"] = {{"orvane-relay", true}}; }),
         refused(unreadable, R"(member "aud")")},

        // The clock is read after the claims, and its own error is returned.
        {"clock_failure", valid, refused("the clock stands before 1970"), {.clock_fails = true}},
        {"unreadable_claims_before_clock", with_claims_text([](const json&) { return "{"; }),
         refused(unreadable, "invalid JSON"), {.clock_fails = true}},

        // Expiry, with 60 s of tolerance after it and none before.
        {"now_expiry_plus_60", valid, accepted(), {.now = expiry + 60}},
        {"now_expiry_plus_61", valid, refused("la sesión ha caducado"), {.now = expiry + 61}},
        {"long_before_expiry", valid, accepted(), {.now = 0}},
        {"largest_expiry", edited([](json& c) { c["exp"] = std::numeric_limits<std::uint64_t>::max(); }),
         Expect{.exp = std::numeric_limits<std::uint64_t>::max()}, {.now = expiry * 2}},
        {"expired_and_for_another_host", edited([](json& c) { c["tgt"] = "987654321"; }),
         refused("la sesión ha caducado"), {.now = expiry + 61}},
        {"expired_and_for_another_service", edited([](json& c) { c["aud"] = "orvane-web"; }),
         refused("la sesión ha caducado"), {.now = expiry + 61}},

        // Audience.
        {"aud_list_holding_relay", edited([](json& c) { c["aud"] = {"orvane-web", "orvane-relay"}; }), accepted()},
        {"aud_empty_list", edited([](json& c) { c["aud"] = json::array(); }), refused("token para otro servicio")},
        {"aud_other_string", edited([](json& c) { c["aud"] = "orvane-web"; }), refused("token para otro servicio")},
        {"aud_other_case", edited([](json& c) { c["aud"] = "Orvane-Relay"; }), refused("token para otro servicio")},
        {"aud_list_without_relay", edited([](json& c) { c["aud"] = {"orvane-web", "orvane-relay "}; }),
         refused("token para otro servicio")},
        {"aud_wrong_before_issuer", edited([](json& c) { c["aud"] = "orvane-web"; }),
         refused("token para otro servicio"), {.issuer = issuer}},

        // Issuer, only when one is configured.
        {"issuer_off_iss_missing", valid, accepted()},
        {"issuer_off_iss_any", edited([](json& c) { c["iss"] = "someone else"; }), accepted()},
        {"issuer_matches", edited([](json& c) { c["iss"] = issuer; }), accepted(), {.issuer = issuer}},
        {"issuer_iss_missing", valid, refused("token de otro emisor"), {.issuer = issuer}},
        {"issuer_iss_null", edited([](json& c) { c["iss"] = nullptr; }), refused("token de otro emisor"),
         {.issuer = issuer}},
        {"issuer_iss_differs", edited([](json& c) { c["iss"] = issuer + "/"; }), refused("token de otro emisor"),
         {.issuer = issuer}},
        {"issuer_wrong_before_type", edited([](json& c) { c.erase("typ"); }), refused("token de otro emisor"),
         {.issuer = issuer}},

        // Type.
        {"typ_missing", edited([](json& c) { c.erase("typ"); }), refused("no es un token de sesión")},
        {"typ_null", edited([](json& c) { c["typ"] = nullptr; }), refused("no es un token de sesión")},
        {"typ_other_case", edited([](json& c) { c["typ"] = "Session"; }), refused("no es un token de sesión")},
        {"typ_device", edited([](json& c) { c["typ"] = "device"; }), refused("no es un token de sesión")},
        {"typ_wrong_before_target", edited([](json& c) {
             c["typ"] = "wake";
             c["tgt"] = "987654321";
         }),
         refused("no es un token de sesión")},

        // Target host.
        {"tgt_other_host", edited([](json& c) { c["tgt"] = "987654321"; }), refused("la sesión es para otro equipo")},
        {"tgt_trailing_space", edited([](json& c) { c["tgt"] = remote_id + " "; }),
         refused("la sesión es para otro equipo")},
        {"tgt_wrong_before_host_key", edited([](json& c) {
             // The target is the host's id without its last digit, and hk is not Base64url.
             // Reporting the target shows that a prefix does not match and that the error in hk
             // does not come first.
             c["tgt"] = "12345678";
             c["hk"] = "*";
         }),
         refused("la sesión es para otro equipo")},

        // Expected host key, only when given.
        {"hk_matches", [](const Fixture& f) {
             json claims = f.claims();
             claims["hk"] = encode_segment(f.identity);
             return f.signer.mint(claims);
         },
         accepted()},
        {"hk_matches_with_padding", [](const Fixture& f) {
             json claims = f.claims();
             // The key takes 43 symbols and one padding sign is added. Key claims may carry
             // trailing padding, while the token's own three segments may not.
             claims["hk"] = encode_segment(f.identity) + "=";
             return f.signer.mint(claims);
         },
         accepted()},
        {"hk_null", edited([](json& c) { c["hk"] = nullptr; }), accepted()},
        {"hk_other_key", edited([](json& c) { c["hk"] = encode_segment(key_from(2)); }),
         refused("la sesión espera otra clave para este equipo")},
        {"hk_bad_character", edited([](json& c) { c["hk"] = "*" + encode_segment(key_from(1)).substr(1); }),
         refused("clave no válida", "invalid Base64url character at offset 0")},
        {"hk_31_bytes", edited([](json& c) { c["hk"] = encode_segment(std::vector<std::uint8_t>(31, 1)); }),
         refused("la clave debe tener 32 bytes")},
        {"hk_wrong_before_viewer_key", edited([](json& c) {
             // hk is a well-formed key of bytes 2 to 33 where the host's has 1 to 32, and vk
             // cannot be decoded. The mismatch of the host key must be the error reported.
             c["hk"] = encode_segment(key_from(2));
             c["vk"] = "*";
         }),
         refused("la sesión espera otra clave para este equipo")},

        // Label: the display label unless blank, as given; else the subject.
        {"lbl_missing", edited([](json& c) { c.erase("lbl"); }), accepted("user-7")},
        {"lbl_null", edited([](json& c) { c["lbl"] = nullptr; }), accepted("user-7")},
        {"lbl_empty", edited([](json& c) { c["lbl"] = ""; }), accepted("user-7")},
        {"lbl_spaces", edited([](json& c) { c["lbl"] = "   "; }), accepted("user-7")},
        {"lbl_unicode_white_space", edited([](json& c) { c["lbl"] = "\u00A0\u3000\t\u2028"; }), accepted("user-7")},
        {"lbl_kept_untrimmed", edited([](json& c) { c["lbl"] = "  Ana María \n"; }), accepted("  Ana María \n")},
        {"lbl_zero_width_space", edited([](json& c) { c["lbl"] = "\u200B"; }), accepted("\u200B")},

        // Mode.
        {"mode_unattended", edited([](json& c) { c["mode"] = "unattended"; }), accepted("Ana", true)},
        {"mode_other_case", edited([](json& c) { c["mode"] = "Unattended"; }), accepted("Ana", false)},
        {"mode_trailing_space", edited([](json& c) { c["mode"] = "unattended "; }), accepted("Ana", false)},

        // Viewer key.
        {"vk_padding_tolerated", [](const Fixture& f) {
             json claims = f.claims();
             // One sign would pad the 43 symbols to 44; the second is surplus and is tolerated
             // too.
             claims["vk"] = encode_segment(f.viewer_key) + "==";
             return f.signer.mint(claims);
         },
         accepted()},
        {"vk_bad_character", edited([](json& c) { c["vk"] = "!" + encode_segment(key_from(1)).substr(1); }),
         refused("clave no válida", "invalid Base64url character at offset 0")},
        {"vk_33_bytes", edited([](json& c) { c["vk"] = encode_segment(std::vector<std::uint8_t>(33, 1)); }),
         refused("la clave debe tener 32 bytes")},
    };

    // Every required claim, missing or null.
    for (const std::string name : {"sub", "sid", "tgt", "mode", "exp", "aud", "vk"}) {
        // The name is captured by value since the function runs after the loop's own string is
        // gone. The seven names give 14 rows.
        table.push_back({"missing_" + name, edited([name](json& c) { c.erase(name); }),
                         refused(unreadable, "member \"" + name + "\" is missing")});
        // A null required claim counts as a wrong type, not as missing, so the message differs.
        // Optional claims such as lbl and hk instead treat null as absent. The expected start
        // stops at "must be" because the type named after it depends on the claim.
        table.push_back({"null_" + name, edited([name](json& c) { c[name] = nullptr; }),
                         refused(unreadable, "member \"" + name + "\" must be")});
    }
    return table;
}

std::vector<SigningKey> keys_for(Keys keys, const Fixture& f) {
    switch (keys) {
        case Keys::signer:
            return {f.signer.public_key()};
        case Keys::none:
            return {};
        case Keys::not_a_point_stranger_signer:
            return {not_a_point, f.stranger.public_key(), f.signer.public_key()};
        case Keys::not_a_point_stranger:
            return {not_a_point, f.stranger.public_key()};
    }
    return {};
}

// Runs one row; a failed assertion ends only this row.
void check(const Row& row) {
    // Token and keys must come from this one fixture, or the signer's public key might not belong
    // to the signature. A new one per row keeps the rows independent.
    const Fixture f;
    const std::string token = row.token(f);
    const auto keys = keys_for(row.given.keys, f);
    const WallClock clock = [given = row.given]() -> Result<std::uint64_t> {
        if (given.clock_fails) return Error("the clock stands before 1970");
        return given.now;
    };

    const auto result = verify_session_token(token, keys, row.given.issuer, remote_id, f.identity, clock);

    const Expect& expect = row.expect;
    if (expect.message.empty()) {
        // A failure leaves check() here, so the result is not dereferenced while it holds an
        // error.
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_EQ(*result, (VerifiedSession{.sid = "session-1",
                                            .label = expect.label,
                                            .viewer_key = f.viewer_key,
                                            .unattended = expect.unattended,
                                            .exp = expect.exp}));
        return;
    }
    ASSERT_FALSE(result.ok()) << "accepted";
    const Error& error = result.error();
    if (expect.exact) {
        EXPECT_EQ(error.message(), expect.message) << error.text();
    } else {
        EXPECT_TRUE(error.message().starts_with(expect.message)) << error.text();
    }
    if (expect.cause.empty()) {
        EXPECT_TRUE(error.causes().empty()) << error.text();
    } else {
        // Must stop the row before front(), which needs a non-empty list.
        ASSERT_FALSE(error.causes().empty()) << error.text();
        EXPECT_TRUE(error.causes().front().starts_with(expect.cause)) << error.text();
    }
    // The token is a credential: no piece of it may reach the log through the error.
    for (std::size_t start = 0; start + 16 <= token.size(); start += 8) {
        EXPECT_EQ(error.text().find(token.substr(start, 16)), std::string::npos) << error.text();
    }
}

// One process for the whole table keeps the suite fast.
TEST(SessionToken, EveryStepInOrder) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        check(row);
    }
}

TEST(SessionToken, ReadsTheSystemClockByDefault) {
    const Fixture f;
    const std::vector<SigningKey> keys = {f.signer.public_key()};
    const std::uint64_t now = *system_wall_clock();

    json claims = f.claims();
    // An hour either way lies well beyond the 60 s of tolerance, so the time the test itself takes
    // does not matter.
    claims["exp"] = now + 3600;
    // No clock is passed in, which makes the call use its default one.
    EXPECT_TRUE(verify_session_token(f.signer.mint(claims), keys, "", remote_id, f.identity).ok());

    claims["exp"] = now - 3600;
    const auto expired = verify_session_token(f.signer.mint(claims), keys, "", remote_id, f.identity);
    ASSERT_FALSE(expired.ok());
    EXPECT_EQ(expired.error().text(), "la sesión ha caducado");
}

}  // namespace
}  // namespace ov::client
