/*
 * Checks that TokenStore saves, loads and removes a token per account, under a service name apart
 * from the one used for account tokens.
 */
#include "services/keychain/token_store.hpp"

#include <gtest/gtest.h>

#include "tests/services/keychain/keyring_test.hpp"

namespace ov::services {
namespace {

using TokenStoreTest = KeyringTest;

TEST_F(TokenStoreTest, SavesLoadsAndRemovesTextUnderItsOwnService) {
    const TokenStore tokens(keychain);
    const KeychainStore accountTokens(QStringLiteral("com.orvane.account"), keychain);
    ASSERT_TRUE(tokens.save(QStringLiteral("eyJ.token"), QStringLiteral("user@example.com")).ok());

    EXPECT_EQ(tokens.load(QStringLiteral("user@example.com")).value(), "eyJ.token");
    // Looks the item up by its literal service name, since saving and loading through the same
    // class would agree on any name.
    EXPECT_EQ(keyring.itemCount(QStringLiteral("com.orvane.web.token"), QStringLiteral("user@example.com")),
              1);
    // The same account under the other service stays empty.
    EXPECT_TRUE(accountTokens.string(QStringLiteral("user@example.com")).isNoItem());

    ASSERT_TRUE(tokens.remove(QStringLiteral("user@example.com")).ok());
    EXPECT_TRUE(tokens.load(QStringLiteral("user@example.com")).isNoItem());
}

}  // namespace
}  // namespace ov::services
