#include "proto/tls/pinned_verifier.hpp"

#include <gtest/gtest.h>

#include "proto/tls/identity.hpp"

namespace ov::proto {
namespace {

TEST(PinnedVerifier, AcceptsOnlyTheCertificateWithThePinnedFingerprint) {
    auto identity = Identity::generate();
    ASSERT_TRUE(identity.ok());
    auto provider = CryptoProvider::tls13();
    ASSERT_TRUE(provider.ok());
    const PinnedVerifier verifier(identity->fingerprint(), *provider);

    EXPECT_TRUE(verifier.verify_server_certificate(identity->cert()).ok());

    // One flipped bit anywhere in the certificate (here in the signature).
    auto altered = identity->cert();
    altered.back() ^= 0x01;
    auto refused = verifier.verify_server_certificate(altered);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "certificate fingerprint mismatch");
}

TEST(PinnedVerifier, DebugFormNamesTheTypeAndItsFields) {
    Fingerprint pinned{};
    pinned[0] = 0xab;
    auto provider = CryptoProvider::tls13();
    ASSERT_TRUE(provider.ok());
    const std::string debug = PinnedVerifier(pinned, *provider).debug();
    EXPECT_EQ(debug.rfind("PinnedVerifier { pinned: ab000000", 0), 0u) << debug;
    EXPECT_NE(debug.find(", provider: GnuTLS "), std::string::npos) << debug;
}

}  // namespace
}  // namespace ov::proto
