/*
 * Checks that generated keys differ and match their secrets, and that keys which are not 32 bytes
 * long are refused with the exact error text, so a change of wording fails here as well.
 */
#include "client/lib/identity.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov::client {
namespace {

TEST(Identity, GeneratedKeysAreFreshAndConsistent) {
    const IdentityKey first = generate_identity_key();
    const IdentityKey second = generate_identity_key();
    EXPECT_FALSE(first.secret == second.secret);
    EXPECT_NE(first.public_key, second.public_key);

    // Derives the public key again from the secret alone, which shows that the two halves of a
    // generated pair belong together.
    auto derived = identity_public_key(first.secret.bytes());
    ASSERT_TRUE(derived.ok());
    EXPECT_EQ(*derived, first.public_key);
}

TEST(Identity, PublicKeyOfASecretThatIsNot32BytesIsRefused) {
    // Empty, and one byte to either side of the accepted length.
    for (std::size_t size : {0, 31, 33}) {
        const std::vector<std::uint8_t> secret(size, 1);
        auto result = identity_public_key(secret);
        ASSERT_FALSE(result.ok()) << size;
        EXPECT_EQ(result.error(), CoreError::invalid_argument("la clave debe tener 32 bytes"));
    }
}

TEST(Identity, Key32NamesTheArgumentItRefuses) {
    struct Case {
        std::size_t size;
        std::string_view name;
        std::string_view message;
    };
    const Case refused[] = {
        {0, "api_keys", "api_keys: debe tener 32 bytes"},
        {31, "identity_secret", "identity_secret: debe tener 32 bytes"},
        {64, "host_key", "host_key: debe tener 32 bytes"},
    };
    for (const auto& c : refused) {
        auto result = key32(std::vector<std::uint8_t>(c.size), c.name);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), CoreError::invalid_argument(std::string(c.message)));
    }

    std::vector<std::uint8_t> bytes(32);
    // Bytes 0 to 31 all differ, so a result that was shifted, reordered or only partly copied
    // would not compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    auto accepted = key32(bytes, "host_key");
    ASSERT_TRUE(accepted.ok());
    EXPECT_TRUE(std::ranges::equal(*accepted, bytes));
}

}  // namespace
}  // namespace ov::client
