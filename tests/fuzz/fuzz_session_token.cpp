// Feeds session tokens, as a viewer's Hello carries them, to the host's
// check. The input's first byte picks how the rest makes the token: as its
// text; as a header and a claims text, signed by the web service's key; or
// as the claims of a token the host accepts with one member's value
// replaced by the input's text, signed (so that the claims reader is
// reached with shapes close to the real ones). Beyond not crashing, a token
// the check accepts was signed by that key, and what it returns agrees with
// a plain reading of its claims.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "client/token/base64url.hpp"
#include "client/token/session_token.hpp"
#include "testing/token/token_minter.hpp"

using namespace ov::client;
using nlohmann::json;

namespace {

constexpr std::uint64_t kExpiry = 1'900'000'000;
const std::string kRemoteId = "123456789";
constexpr std::array<std::uint8_t, 32> kSignerSeed{7};
constexpr std::array<std::uint8_t, 32> kIdentity{1, 2, 3};
constexpr std::array<std::uint8_t, 32> kViewerKey{9, 8, 7};

const char* const kMembers[] = {"sub", "sid", "tgt", "mode", "exp", "aud", "iss", "typ", "lbl", "vk", "hk"};

const ov::testing::TokenMinter& signer() {
    static const ov::testing::TokenMinter minter(kSignerSeed);
    return minter;
}

// Claims the host accepts.
json validClaims() {
    ov::testing::SessionClaims claims;
    claims.tgt = kRemoteId;
    claims.exp = kExpiry;
    claims.vk = kViewerKey;
    claims.hk = kIdentity;
    return claims.to_json();
}

std::string tokenFrom(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return in.ConsumeRemainingBytesAsString();
        case 1: {
            const std::string header = in.ConsumeRandomLengthString();
            return signer().mint_texts(header, in.ConsumeRemainingBytesAsString()).text();
        }
        default: {
            json claims = validClaims();
            const std::string member = in.PickValueInArray(kMembers);
            claims.erase(member);
            const std::string value = in.ConsumeRemainingBytesAsString();
            const std::string text = "{\"" + member + "\":" + value + "," + claims.dump().substr(1);
            return signer().mint_texts(ov::testing::TokenMinter::default_header, text).text();
        }
    }
}

std::optional<std::string> text(const json& claims, const char* name) {
    const auto it = claims.find(name);
    if (it == claims.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An accepted token, read again with a plain JSON reader.
void checkAccepted(std::string_view token, const VerifiedSession& session) {
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    const std::array<std::uint8_t, 64> signature = signer().sign(token.substr(0, second));
    if (token.substr(second + 1) != ov::testing::encode_segment(signature)) std::abort();

    const auto decoded = base64url_decode(token.substr(first + 1, second - first - 1));
    if (!decoded.ok()) std::abort();
    const json claims = json::parse(decoded->begin(), decoded->end(), nullptr, false);
    if (claims.is_discarded() || !claims.is_object()) std::abort();
    if (text(claims, "sid") != session.sid || text(claims, "tgt") != kRemoteId) std::abort();
    if (text(claims, "typ") != "session") std::abort();
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number_unsigned() || exp->get<std::uint64_t>() != session.exp)
        std::abort();
    if (session.exp < kExpiry - 60) std::abort();
    const auto viewerKey = text(claims, "vk");
    if (!viewerKey) std::abort();
    const auto key = decode_key(*viewerKey);
    if (!key.ok() || *key != session.viewer_key) std::abort();
    const auto label = text(claims, "lbl");
    if (session.label != label && session.label != text(claims, "sub")) std::abort();
    if (session.unattended != (text(claims, "mode") == "unattended")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string token = tokenFrom(in);
    const SigningKey keys[] = {signer().public_key()};
    const WallClock clock = [] { return ov::Result<std::uint64_t>(kExpiry); };
    const auto session = verify_session_token(token, keys, "", kRemoteId, kIdentity, clock);
    if (session.ok()) checkAccepted(token, *session);
    return 0;
}
