/*
 * Checks that one server address, however it is spelled, leads to one device identity in the
 * keychain. The fixture starts a fresh model per spelling over a shared keychain, as repeated
 * launches would, and compares the identities handed to the host. The last test asks the lookup
 * directly, without a model or network.
 */
#include <gtest/gtest.h>

#include "app/model/server_identities.hpp"
#include "services/keychain/keychain_store.hpp"
#include "tests/app/model/model_test_support.hpp"

namespace ov::app {
namespace {

constexpr const char* anonymousRegistrationRoute = "api/v1/anon/devices";

// Distinct numbers give identities that differ in all three fields; 1 gives the remote ID
// "100000001".
services::DeviceIdentity identityNumbered(int number) {
    return {.deviceID = QStringLiteral("device-%1").arg(number),
            .secret = QStringLiteral("secret-%1").arg(number),
            .remoteID = QStringLiteral("%1").arg(100000000 + number)};
}

// Start-up under the spellings of one address the web fixture serves.
class IdentitySpellingTest : public ModelTest {
protected:
    // The fixture's address as `pattern` spells it: %1 is its port.
    QString spelling(const char* pattern) const {
        return QString::fromLatin1(pattern).arg(web.baseUrl().port());
    }

    // Starts a model under `server` and returns the identity the host was started with.
    std::optional<services::DeviceIdentity> startUnder(const QString& server) {
        // The setting is written before the model is made, because the model takes its server from
        // there.
        settings().setValue(QStringLiteral("server"), server);
        auto model = makeModel(keychain);
        await(model->start());
        // The host's log outlives the models, so its last entry may come from an earlier call; a
        // model left without an identity does not match it and yields nullopt.
        if (host->starts.isEmpty() || model->identity() != host->starts.last()) return std::nullopt;
        return host->starts.last();
    }

    // Declared before identityItems, whose initialiser uses it.
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    const services::KeychainStore identityItems{AppModel::identityService, keychain};
};

constexpr const char* spellingsOfTheFixture[] = {
    "http://127.0.0.1:%1/",
    "http://127.0.0.1:%1",
    "HTTP://127.0.0.1:%1/",
    "Http://127.0.0.1:%1",
};

TEST_F(IdentitySpellingTest, EverySpellingOfTheAddressIsOneDevice) {
    const std::optional<services::DeviceIdentity> registered = startUnder(spelling(spellingsOfTheFixture[1]));
    // value(0) gives an empty text when no failure was logged, so the message can be built either
    // way.
    ASSERT_TRUE(registered.has_value()) << host->startupFailures.value(0).toStdString();
    for (const char* pattern : spellingsOfTheFixture) {
        EXPECT_EQ(startUnder(spelling(pattern)), registered) << pattern;
    }
    // Five starts in all, one before the loop and four in it, share a single registration and a
    // single item.
    EXPECT_EQ(requestCount(anonymousRegistrationRoute), 1);
    EXPECT_EQ(keychain->items.size(), 1);
}

TEST_F(IdentitySpellingTest, AnIdentityFiledUnderTheTextAsWrittenIsFoundAndThenUnderEverySpelling) {
    // Filed as earlier versions filed it: under the committed text itself.
    const QString written = spelling("HTTP://127.0.0.1:%1");
    // This spelling, upper case and without the final slash, is not among the four in the list, so
    // the loop below has to find the identity under texts it was not filed under.
    ASSERT_TRUE(identityItems.set(identityNumbered(1), written).ok());

    EXPECT_EQ(startUnder(written), identityNumbered(1));
    for (const char* pattern : spellingsOfTheFixture) {
        EXPECT_EQ(startUnder(spelling(pattern)), identityNumbered(1)) << pattern;
    }
    // A lookup that missed would have registered a new device and shown up here.
    EXPECT_EQ(requestCount(anonymousRegistrationRoute), 0);
    // The item under the old spelling is kept for whatever still reads it there.
    EXPECT_EQ(identityItems.value<services::DeviceIdentity>(written).value(), identityNumbered(1));
}

TEST(ServerIdentities, WhereTwoSpellingsHoldIdentitiesTheOneUnderTheNormalTextWinsAndTheOtherStays) {
    auto keychain = std::make_shared<MemoryKeychain>();
    const services::KeychainStore items(AppModel::identityService, keychain);
    ASSERT_TRUE(items.set(identityNumbered(1), QStringLiteral("http://localhost:40867/")).ok());
    ASSERT_TRUE(items.set(identityNumbered(2), QStringLiteral("http://localhost:40867")).ok());
    const auto before = keychain->items;

    const ServerIdentities identities(items);
    // The text asked for is exactly the one identity 2 is filed under, yet identity 1 wins: the
    // normal form ends in a slash.
    const auto found = identities.find(QStringLiteral("http://localhost:40867"));
    ASSERT_TRUE(found.isFound());
    EXPECT_EQ(found.value(), identityNumbered(1));
    // Finding leaves the items as they were, even with two candidates.
    EXPECT_EQ(keychain->items, before);
}

}  // namespace
}  // namespace ov::app
