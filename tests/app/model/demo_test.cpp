/*
 * Runs the model in demo mode beside a keychain that already holds a real token, and checks that
 * it shows the canned account while the web service, the keychain, the timers and the saved
 * recents stay untouched. Actions after the start go through the same model calls as in normal
 * use, and sessions are started through their demo entry.
 */
#include <gtest/gtest.h>

#include "app/model/demo_account.hpp"
#include "tests/app/model/model_test_support.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

class DemoModelTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A stored account that the demo must not touch.
        keychain->items.insert({AppModel::accountService, server()}, "real-token");
        model = makeModel(keychain, /*demo=*/true);
    }

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<AppModel> model;
};

TEST_F(DemoModelTest, StartsTheCannedAccountWithoutNetworkKeychainOrTimers) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    await(model->start());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(model->identity(), DemoAccount::identity());
    EXPECT_EQ(model->user(), DemoAccount::user());
    QStringList names;
    for (const auto& device : model->myDevices()) names.append(device.name);
    EXPECT_EQ(names, (QStringList{"Contabilidad", "iMac de Diseño", "MacBook de Lucía", "RECEPCION-01",
                                  "SERVIDOR-ALMACEN"}));
    ASSERT_EQ(model->recents().size(), 3);
    EXPECT_EQ(model->recents()[0].name, "RECEPCION-01");
    EXPECT_EQ(model->recents()[2].name, "Contabilidad");
    // Last used a day and two hours before the start, however long the test takes.
    const QDateTime lastUsed = model->recents()[2].lastUsed;
    // 93600 s is 26 h. The model reads the time somewhere between `before` and `after`, so both
    // ends are shifted by it to bracket the result.
    EXPECT_GE(lastUsed, before.addSecs(-93600));
    EXPECT_LE(lastUsed, after.addSecs(-93600));
    EXPECT_EQ(host->demoStarts, QList<QString>{"205718643"});
    EXPECT_TRUE(host->starts.isEmpty());
    EXPECT_EQ(clock.activeTimers(), 0u);
    EXPECT_FALSE(model->startupError().has_value());
}

TEST_F(DemoModelTest, NothingAfterTheStartReachesTheNetworkOrTheKeychain) {
    await(model->start());
    await(model->refreshDevices());
    ASSERT_TRUE(model->connect(QStringLiteral("482913076")).has_value());
    // Signing in is refused in the demo, while the claim and the rename below report success
    // without sending anything.
    EXPECT_FALSE(await(model->signIn(QStringLiteral("a@example.com"), QStringLiteral("123456"))).ok());
    EXPECT_TRUE(await(model->claimThisMac()).ok());
    EXPECT_TRUE(await(model->rename(model->myDevices()[0], QStringLiteral("Nuevo"))).ok());
    await(model->signOut());
    model->forgetAccount();
    // Four of the 30 s periods after which a normal model refreshes its devices.
    clock.advance(120s);

    EXPECT_TRUE(web.requests().isEmpty());
    // SetUp() put the token into `items` directly, which does not count as a call.
    EXPECT_EQ(keychain->calls, 0);
    EXPECT_EQ(keychain->items.value({AppModel::accountService, server()}), "real-token");
    EXPECT_EQ(sessions.sessions.last()->demoStarts, 1);
    EXPECT_EQ(sessions.sessions.last()->starts, 0);
    EXPECT_FALSE(settings().contains(QStringLiteral("recents")));
}

}  // namespace
}  // namespace ov::app
