#include "proto/tls/crypto_provider.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ov::proto {
namespace {

// The engine's threads run on while the process exits and may still make
// connections: the provider must outlive static destruction. A handler
// registered before the provider is first made runs after every static
// object made since has been destroyed.
TEST(CryptoProviderDeathTest, IsStillThereWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing made before the test
    EXPECT_EXIT(
        {
            std::atexit([] {
                const auto provider = CryptoProvider::tls13();
                std::_Exit(provider.ok() && (*provider)->offers_quic_initial_suite() ? 0 : 3);
            });
            ASSERT_TRUE(CryptoProvider::tls13().ok());
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov::proto
