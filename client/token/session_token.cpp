/*
 * Checks a signed session token and turns its claims into a VerifiedSession. The token is split at
 * its dots, the header must name the expected algorithm, and the signature must verify with one of
 * the given keys before the claims are even decoded. The claims are then held against the clock,
 * the audience, the issuer, the token type, this computer's id and, if the token names one, its
 * public key. The first check that fails returns its error, so a session comes back only when all
 * have passed.
 */
#include "client/token/session_token.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "client/token/base64url.hpp"
#include "client/token/blank_text.hpp"
#include "client/token/token_claims.hpp"

namespace ov::client {
namespace {

constexpr std::string_view expected_alg = "EdDSA";
constexpr std::string_view expected_audience = "orvane-relay";
constexpr std::string_view expected_type = "session";
constexpr std::string_view unattended_mode = "unattended";
constexpr std::uint64_t clock_tolerance_seconds = 60;

// The three dot-separated parts of a compact token; the signing input is the
// token's text up to the second dot.
struct Parts {
    // All four are views into the token's text, which must outlive them.
    std::string_view header;
    std::string_view claims;
    std::string_view signature;
    std::string_view signing_input;
};

// Exactly two dots are required. For "a.b.c" they are at 1 and 3, giving "a", "b", "c" and the
// signing input "a.b". Empty parts are not refused here.
Result<Parts> split_token(std::string_view token) {
    const auto first = token.find('.');
    if (first == std::string_view::npos) return Error("token mal formado");
    const auto second = token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return Error("token mal formado");
    }
    return Parts{token.substr(0, first), token.substr(first + 1, second - first - 1),
                 token.substr(second + 1), token.substr(0, second)};
}

// Borrows the vector's bytes, so the vector must outlive the view.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<std::array<std::uint8_t, crypto_sign_BYTES>> read_signature(std::string_view part) {
    auto bytes = base64url_decode(part);
    if (!bytes.ok()) return std::move(bytes).error();
    // The length must be exact before the copy below, which fills a fixed array.
    if (bytes->size() != crypto_sign_BYTES) {
        return Error("firma mal formada",
                     Error("an Ed25519 signature has 64 bytes, this one " + std::to_string(bytes->size())));
    }
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    std::copy(bytes->begin(), bytes->end(), signature.begin());
    return signature;
}

// True when one of the keys, tried in order, verifies the signature. A key
// that is not a valid point simply fails to verify.
bool signed_by_any(const std::array<std::uint8_t, crypto_sign_BYTES>& signature, std::string_view input,
                   std::span<const SigningKey> keys) {
    // The signature covers the encoded text as it was received, not the decoded JSON. With no keys
    // at all, any_of gives false and the token is refused.
    const auto* message = reinterpret_cast<const unsigned char*>(input.data());
    return std::any_of(keys.begin(), keys.end(), [&](const SigningKey& key) {
        return crypto_sign_verify_detached(signature.data(), message, input.size(), key.data()) == 0;
    });
}

// The first test keeps the unsigned subtraction from wrapping. With exp 1000, a clock at 1060
// still passes and 1061 is expired.
bool expired(std::uint64_t exp, std::uint64_t now) {
    // exp + 60 < now, written so that no exp can overflow.
    return now > exp && now - exp > clock_tolerance_seconds;
}

bool names_audience(const std::vector<std::string>& audience) {
    return std::find(audience.begin(), audience.end(), expected_audience) != audience.end();
}

}  // namespace

Result<std::uint64_t> system_wall_clock() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A negative count would turn into a huge unsigned time in the cast below.
    if (since_epoch.count() < 0) return Error("the system clock is set before 1970");
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

Result<std::array<std::uint8_t, 32>> decode_key(std::string_view text) {
    // Keys may come with padding, which the strict decoder refuses, so trailing "=" are cut off
    // first. A 32-byte key is 43 symbols, or 44 with its "=". Text that is empty or only "="
    // becomes empty and fails the length check.
    const auto end = text.find_last_not_of('=');
    text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
    auto bytes = base64url_decode(text);
    if (!bytes.ok()) return Error("clave no válida", std::move(bytes).error());
    if (bytes->size() != 32) return Error("la clave debe tener 32 bytes");
    std::array<std::uint8_t, 32> key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

Result<VerifiedSession> verify_session_token(std::string_view token, std::span<const SigningKey> api_keys,
                                             std::string_view issuer, std::string_view remote_id,
                                             std::span<const std::uint8_t, 32> identity_public) {
    // The overload below takes the clock as a parameter, so the time can be supplied by the
    // caller; this one uses the system's.
    return verify_session_token(token, api_keys, issuer, remote_id, identity_public, system_wall_clock);
}

Result<VerifiedSession> verify_session_token(std::string_view token, std::span<const SigningKey> api_keys,
                                             std::string_view issuer, std::string_view remote_id,
                                             std::span<const std::uint8_t, 32> identity_public,
                                             const WallClock& clock) {
    const auto parts = split_token(token);
    if (!parts.ok()) return parts.error();

    const auto header_json = base64url_decode(parts->header);
    if (!header_json.ok()) return header_json.error();
    const auto header = read_header(as_text(*header_json));
    if (!header.ok()) return header.error();
    // The algorithm is fixed here; the header cannot choose another way of verifying.
    if (header->alg != expected_alg) return Error("algoritmo de token inesperado");

    const auto signature = read_signature(parts->signature);
    if (!signature.ok()) return signature.error();
    // sodium_init returns 1 when the library is already initialised, so calling it for each token
    // is fine and only a negative result is a failure.
    if (sodium_init() < 0) {
        return Error("la sesión no está firmada por Orvane", Error("libsodium could not be initialised"));
    }
    if (!signed_by_any(*signature, parts->signing_input, api_keys)) {
        return Error("la sesión no está firmada por Orvane");
    }

    const auto claims_json = base64url_decode(parts->claims);
    if (!claims_json.ok()) return claims_json.error();
    // Not const, because the label and sid are moved out of it at the end.
    auto claims = read_claims(as_text(*claims_json));
    if (!claims.ok()) return Error("token ilegible", claims.error());

    const auto now = clock();
    // Without a usable time the expiry cannot be judged, so the token is refused.
    if (!now.ok()) return now.error();
    if (expired(claims->exp, *now)) return Error("la sesión ha caducado");
    if (!names_audience(claims->aud)) return Error("token para otro servicio");
    // An empty `issuer` turns this check off.
    if (!issuer.empty() && claims->iss != issuer) return Error("token de otro emisor");
    if (claims->typ != expected_type) return Error("no es un token de sesión");
    if (claims->tgt != remote_id) return Error("la sesión es para otro equipo");
    // hk is optional. When present it must decode to 32 bytes equal to identity_public.
    if (claims->hk) {
        const auto host_key = decode_key(*claims->hk);
        if (!host_key.ok()) return host_key.error();
        if (sodium_memcmp(host_key->data(), identity_public.data(), identity_public.size()) != 0) {
            return Error("la sesión espera otra clave para este equipo");
        }
    }

    VerifiedSession session;
    // A label that is missing or only white space gives way to sub, so a label of three spaces is
    // not shown as a blank name.
    session.label = claims->lbl && !is_blank(*claims->lbl) ? std::move(*claims->lbl) : std::move(claims->sub);
    session.unattended = claims->mode == unattended_mode;
    session.exp = claims->exp;
    // The viewer key is required: if vk does not decode to 32 bytes, the session filled in so far
    // is discarded and the error returned.
    const auto viewer_key = decode_key(claims->vk);
    if (!viewer_key.ok()) return viewer_key.error();
    session.viewer_key = *viewer_key;
    session.sid = std::move(claims->sid);
    return session;
}

}  // namespace ov::client
