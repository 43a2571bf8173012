/*
 * Runs KeychainStore against a real Secret Service daemon and checks bytes, text and JSON records,
 * the separation of items, and what happens when the keychain cannot answer. KeychainStoreTest
 * begins with an unlocked keyring; the UnavailableKeychainTest family begins with no daemon, and
 * each test brings it into the state it needs. Reads have three outcomes, found, no item and
 * unavailable, and many checks are there to keep the last two apart.
 */
#include "services/keychain/keychain_store.hpp"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

#include "services/keychain/device_identity.hpp"
#include "testing/process/checked_program.hpp"
#include "tests/services/keychain/keyring_test.hpp"

namespace ov::services {
namespace {

using namespace std::chrono_literals;

const QString kAccount = QStringLiteral("https://orvane.example");

using KeychainStoreTest = KeyringTest;

TEST_F(KeychainStoreTest, KeepsBytesAndASecondSetReplacesTheItem) {
    const KeychainStore store(QStringLiteral("com.orvane.account"), keychain);
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end: three escaped bytes, a space, "binary" and the newline make 11.
    const QByteArray first("\x00\x01\xff binary\n", 11);
    ASSERT_TRUE(store.set(first, kAccount).ok());
    EXPECT_EQ(store.data(kAccount).value(), first);

    ASSERT_TRUE(store.set(QByteArray("second"), kAccount).ok());
    EXPECT_EQ(store.data(kAccount).value(), "second");
    // Reading back "second" would not rule out a leftover first item, so the items in the keyring
    // are counted too.
    EXPECT_EQ(keyring.itemCount(store.service(), kAccount), 1);
}

TEST_F(KeychainStoreTest, ItemsAreSeparatedByServiceAndExactAccountText) {
    // Both stores share one keychain and differ only in their service, so only that can keep their
    // items apart.
    const KeychainStore account(QStringLiteral("com.orvane.account"), keychain);
    const KeychainStore identity(QStringLiteral("com.orvane.identity"), keychain);
    ASSERT_TRUE(account.set(QByteArray("token"), kAccount).ok());

    EXPECT_TRUE(identity.data(kAccount).isNoItem());
    // Accounts are compared as plain text: a trailing slash or other letter case names another
    // item, even where two addresses would mean the same server.
    EXPECT_TRUE(account.data(kAccount + "/").isNoItem());
    EXPECT_TRUE(account.data(QStringLiteral("https://ORVANE.example")).isNoItem());

    // Removing under the other service finds nothing, still succeeds, and must leave this
    // service's token alone.
    ASSERT_TRUE(identity.remove(kAccount).ok());
    EXPECT_EQ(account.data(kAccount).value(), "token");
}

TEST_F(KeychainStoreTest, RemoveDeletesTheItemAndAMissingOneIsNoFailure) {
    const KeychainStore store(QStringLiteral("com.orvane.account"), keychain);
    EXPECT_TRUE(store.remove(kAccount).ok());
    ASSERT_TRUE(store.set(QByteArray("token"), kAccount).ok());
    ASSERT_TRUE(store.remove(kAccount).ok());
    EXPECT_TRUE(store.data(kAccount).isNoItem());
    EXPECT_EQ(keyring.itemCount(store.service(), kAccount), 0);
}

TEST_F(KeychainStoreTest, TextIsStrictUtf8) {
    const KeychainStore store(QStringLiteral("com.orvane.account"), keychain);
    struct Case {
        QByteArray stored;
        std::optional<QString> text;
    };
    // Empty data is a found, empty text, and a leading byte order mark stays part of the text.
    // Bytes that are not UTF-8, or that stop inside a character as "\xe2\x82" does, give no text.
    // The literals are split after "\xb1" because the hex escape would otherwise swallow the
    // following "a".
    const Case cases[] = {
        {QByteArray("ma\xc3\xb1"
                    "ana \xe2\x82\xac"),
         QStringLiteral(u"mañana €")},
        {QByteArray(""), QString()},
        {QByteArray("\xef\xbb\xbftoken"), QStringLiteral(u"\ufefftoken")},
        {QByteArray("\xff\xfe"), std::nullopt},
        {QByteArray("token\xe2\x82"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toHex().toStdString());
        ASSERT_TRUE(store.set(c.stored, kAccount).ok());
        const KeychainRead<QString> read = store.string(kAccount);
        // Compares only whether text was found; the value is looked at below just for the cases
        // that expect one.
        ASSERT_EQ(read.isFound(), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(read.value(), *c.text);
        }
    }
    // The other direction: text is stored as its UTF-8 bytes, so "ñ" becomes the two bytes C3 B1.
    ASSERT_TRUE(store.set(QStringLiteral(u"señal"), kAccount).ok());
    EXPECT_EQ(store.data(kAccount).value(), QByteArray("se\xc3\xb1"
                                                       "al"));
}

TEST_F(KeychainStoreTest, IdentityIsStoredAsJsonWithItsThreeKeys) {
    const KeychainStore store(QStringLiteral("com.orvane.identity"), keychain);
    const DeviceIdentity identity{"d-1", "s3cret", "123456789"};
    ASSERT_TRUE(store.set(identity, kAccount).ok());

    const QJsonObject object = QJsonDocument::fromJson(store.data(kAccount).value()).object();
    EXPECT_EQ(object.keys(), (QStringList{"deviceID", "remoteID", "secret"}));
    EXPECT_EQ(store.value<DeviceIdentity>(kAccount).value(), identity);

    // The item exists, but its keys are spelled "deviceId" and "remoteId", so it does not parse as
    // an identity. That counts as no item, not as an unavailable keychain.
    ASSERT_TRUE(
        store.set(QByteArray(R"({"deviceId":"d-1","secret":"s3cret","remoteId":"123456789"})"), kAccount)
            .ok());
    EXPECT_TRUE(store.value<DeviceIdentity>(kAccount).isNoItem());
}

// A record whose toJson fails every time while its fromJson succeeds, to reach the path where set
// has no bytes to store.
struct Unwritable {
    static std::optional<Unwritable> fromJson(const QByteArray&) { return Unwritable{}; }
    std::optional<QByteArray> toJson() const { return std::nullopt; }
};

TEST_F(KeychainStoreTest, ARecordThatCannotBeWrittenLeavesTheEarlierItem) {
    const KeychainStore store(QStringLiteral("com.orvane.identity"), keychain);
    ASSERT_TRUE(store.set(QByteArray("earlier"), kAccount).ok());
    EXPECT_FALSE(store.set(Unwritable{}, kAccount).ok());
    // The failed set must not have removed or emptied the old item on its way.
    EXPECT_EQ(store.data(kAccount).value(), "earlier");
}

TEST_F(KeychainStoreTest, AnItemSurvivesTheDaemonAndIsReadByAnotherProcess) {
    const KeychainStore store(QStringLiteral("com.orvane.e2e"), keychain);
    const QByteArray key =
        QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    ASSERT_TRUE(store.set(key, QStringLiteral("device-1")).ok());

    // The new daemon has only the files on disk to go by, so a key held just in the old one's
    // memory would be lost here.
    keyring.stop();
    keyring.startUnlocked();
    ov::testing::CheckedProgram probe({.argv = {KEYCHAIN_PROBE, "com.orvane.e2e", "device-1"}});
    // The probe exits with 0 whether or not it finds the item, so this line is the real check; the
    // status below only shows that it ran to its end.
    EXPECT_EQ(probe.readLine(20s), "found " + key.toHex().toStdString());
    EXPECT_EQ(probe.wait(20s), 0);
}

// A3: a keychain that cannot answer is never taken for one without the item.
class UnavailableKeychainTest : public ::testing::Test {
protected:
    // Declared before the keychain, so that the private bus and its environment variables are in
    // place when the keychain is made. The constructor starts no keyring daemon; the tests do that
    // themselves.
    ov::testing::PrivateKeyring keyring;
    std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
    KeychainStore store{QStringLiteral("com.orvane.identity"), keychain};
};

TEST_F(UnavailableKeychainTest, NoSecretServiceOnTheBus) {
    EXPECT_TRUE(store.data(kAccount).isUnavailable());
    // A typed read has to pass the unavailable state on; turning it into "no item" could make a
    // caller create a new identity over one that still exists.
    EXPECT_TRUE(store.value<DeviceIdentity>(kAccount).isUnavailable());
    EXPECT_FALSE(store.set(QByteArray("x"), kAccount).ok());
    EXPECT_FALSE(store.remove(kAccount).ok());
}

TEST_F(UnavailableKeychainTest, NoKeyringAtAll) {
    // The folder is fresh and no password is given, so the service is on the bus but has no
    // keyring to read from or write to.
    keyring.startLocked();
    EXPECT_TRUE(store.data(kAccount).isUnavailable());
    EXPECT_FALSE(store.set(QByteArray("x"), kAccount).ok());
}

// How the keyring came to be locked: the daemon started without the
// password (a new login), or the keyring was locked while in use.
enum class Locking { AtStart, WhileRunning };

class LockedKeychainTest : public UnavailableKeychainTest, public ::testing::WithParamInterface<Locking> {
protected:
    // Needs a keyring that was started unlocked before. Stopping the daemon keeps its files, so
    // both ways end with the same stored item behind a lock.
    void lock() {
        if (GetParam() == Locking::AtStart) {
            keyring.stop();
            keyring.startLocked();
        } else {
            keyring.lock();
        }
    }
};

TEST_P(LockedKeychainTest, ReportsUnavailableAndKeepsTheItems) {
    keyring.startUnlocked();
    ASSERT_TRUE(store.set(QByteArray("stored"), kAccount).ok());
    lock();

    const KeychainRead<QByteArray> stored = store.data(kAccount);
    ASSERT_TRUE(stored.isUnavailable());
    EXPECT_FALSE(stored.reason().isEmpty());
    // Even an account that was never stored is reported as unavailable, since a locked keychain
    // cannot vouch for an item's absence.
    EXPECT_TRUE(store.data(QStringLiteral("never stored")).isUnavailable());
    EXPECT_TRUE(store.string(kAccount).isUnavailable());
    EXPECT_FALSE(store.set(QByteArray("replacement"), kAccount).ok());
    EXPECT_FALSE(store.remove(kAccount).ok());

    // Unlocking the same files shows that neither the refused set nor the refused remove touched
    // the item.
    keyring.stop();
    keyring.startUnlocked();
    EXPECT_EQ(store.data(kAccount).value(), "stored");
}

// Runs the test once for each way of locking; the function below turns the value into the readable
// end of the test's name.
INSTANTIATE_TEST_SUITE_P(Locking, LockedKeychainTest,
                         ::testing::Values(Locking::AtStart, Locking::WhileRunning),
                         [](const ::testing::TestParamInfo<Locking>& info) {
                             return info.param == Locking::AtStart ? "AtStart" : "WhileRunning";
                         });

}  // namespace
}  // namespace ov::services
