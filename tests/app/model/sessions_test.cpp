/*
 * Checks what connecting to a remote ID does to the model's sessions, recents and settings. Fake
 * sessions record how they were created, started and closed, so the tests read those records
 * beside the model's own lists. Most tests use a model that was never started and so has no
 * identity; the demo fixture starts one with the demo account instead.
 */
#include <gtest/gtest.h>

#include "app/model/demo_account.hpp"
#include "tests/app/model/model_test_support.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

class SessionsTest : public ModelTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it writes the server address that the model reads
        // when it is made.
        ModelTest::SetUp();
        model = makeModel(keychain);
    }

    // Keeps the model's order, so comparing the result checks order as well as content.
    QStringList recentIDs() const {
        QStringList ids;
        for (const Recent& recent : model->recents()) ids.append(recent.remoteID);
        return ids;
    }

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    // Belongs to the derived fixture, so it is destroyed before the clock, network and settings in
    // ModelTest that it was built with.
    std::unique_ptr<AppModel> model;
};

class RemoteIDRefusalTest : public SessionsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemoteIDRefusalTest, MakesNoSessionAndNoRecent) {
    // Decoded as UTF-8 because two of the texts hold digits outside ASCII.
    EXPECT_EQ(model->connect(QString::fromUtf8(GetParam())), std::nullopt);
    EXPECT_TRUE(sessions.sessions.isEmpty());
    EXPECT_TRUE(model->sessionIDs().isEmpty());
    EXPECT_TRUE(model->recents().isEmpty());
    // A refused ID does not even cause an empty list to be written.
    EXPECT_FALSE(settings().contains(QStringLiteral("recents")));
}

// The last two texts have nine characters that Unicode classes as decimal digits, so a check that
// accepts digits of other scripts would let them through. The others fail on length, spaces or a
// letter.
INSTANTIATE_TEST_SUITE_P(NotNineAsciiDigits, RemoteIDRefusalTest,
                         ::testing::Values("", "12345678", "1234567890", "123 456 789", "12345678a",
                                           " 123456789",
                                           "١٢٣٤٥٦٧٨٩",             // Arabic-Indic digits
                                           "１２３４５６７８９"));  // full-width digits

TEST_F(SessionsTest, ConnectStartsTheSessionWithTheModelsClientAndIdentity) {
    const auto id = model->connect(QStringLiteral("123456789"));
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(sessions.sessions.size(), 1);
    const SessionRecord& record = *sessions.sessions[0];
    EXPECT_EQ(record.remoteID, "123456789");
    EXPECT_EQ(record.starts, 1);
    EXPECT_EQ(record.demoStarts, 0);
    EXPECT_EQ(record.api, model->api());
    EXPECT_FALSE(record.useAccount);
    // Both are empty here, since the model was not started; the next line checks the text the
    // session shows in that case.
    EXPECT_EQ(record.identity, model->identity());
    EXPECT_EQ(record.noIdentity, QStringLiteral("Este equipo aún no tiene ID; espera unos segundos"));
    EXPECT_NE(model->session(*id), nullptr);
    EXPECT_EQ(model->session(*id)->id(), *id);
    EXPECT_EQ(recentIDs(), QStringList{"123456789"});
    // Nothing went out: the session asks the service itself.
    EXPECT_TRUE(web.requests().isEmpty());
}

// The host service keeps the address it started with until the app
// restarts, and only a start-up registers this computer under an address:
// under a new one without an identity, a session says a restart is needed.
TEST_F(SessionsTest, WithoutAnIdentityUnderANewServerASessionSaysToRestart) {
    await(model->start());
    ASSERT_TRUE(model->identity());
    model->setServer(QStringLiteral("http://127.0.0.1:1/"));
    // The identity belongs to the first address, so committing another one leaves the model
    // without any.
    ASSERT_FALSE(model->identity());
    model->connect(QStringLiteral("123456789"));
    ASSERT_EQ(sessions.sessions.size(), 1);
    EXPECT_EQ(sessions.sessions[0]->noIdentity,
              QStringLiteral("Cambiar el servidor requiere reiniciar la app."));

    // Back at the address it started with, the session has this computer's identity.
    model->setServer(server());
    model->connect(QStringLiteral("123456789"));
    ASSERT_EQ(sessions.sessions.size(), 2);
    EXPECT_EQ(sessions.sessions[1]->identity, model->identity());
    // Needed beside the comparison above, which two empty identities would also pass.
    EXPECT_TRUE(sessions.sessions[1]->identity);
}

TEST_F(SessionsTest, RecentsAreNewestFirstWithoutDuplicatesAndCappedAtEight) {
    // Numbers 1 to 9 give nine-digit IDs; the ninth connection pushes out the oldest, 100000001.
    for (int i = 1; i <= 9; ++i) ASSERT_TRUE(model->connect(QStringLiteral("10000000%1").arg(i)));
    EXPECT_EQ(recentIDs(), (QStringList{"100000009", "100000008", "100000007", "100000006", "100000005",
                                        "100000004", "100000003", "100000002"}));
    const QDateTime before = model->recents()[0].lastUsed;

    // An ID already in the list moves to the front instead of being added, so the list stays at
    // eight and 100000002 is not dropped.
    ASSERT_TRUE(model->connect(QStringLiteral("100000005")));
    EXPECT_EQ(recentIDs(), (QStringList{"100000005", "100000009", "100000008", "100000007", "100000006",
                                        "100000004", "100000003", "100000002"}));
    // Not strictly later, because two connections can fall within the same millisecond.
    EXPECT_GE(model->recents()[0].lastUsed, before);

    // Written after each change, and read back by the next model.
    settings().sync();
    auto reloaded = makeModel(keychain);
    EXPECT_EQ(reloaded->recents(), model->recents());
}

TEST_F(SessionsTest, ForgettingARecentWritesTheListEvenWhenItWasNotThere) {
    ASSERT_TRUE(model->connect(QStringLiteral("111111111")));
    ASSERT_TRUE(model->connect(QStringLiteral("222222222")));
    model->forgetRecent(QStringLiteral("111111111"));
    EXPECT_EQ(recentIDs(), QStringList{"222222222"});

    // Removes the key behind the model's back, so its return can only come from the forgetRecent
    // call below, which has nothing to remove from the list.
    settings().remove(QStringLiteral("recents"));
    model->forgetRecent(QStringLiteral("333333333"));
    EXPECT_TRUE(settings().contains(QStringLiteral("recents")));
    EXPECT_EQ(loadRecents(settings()), model->recents());
}

TEST_F(SessionsTest, ClosingASessionClosesAndDropsItOnce) {
    const auto id = model->connect(QStringLiteral("123456789"));
    ASSERT_TRUE(id.has_value());
    model->closeSession(*id);
    // The record stays readable in the log after the model has dropped the session.
    EXPECT_EQ(sessions.sessions[0]->closes, 1);
    EXPECT_EQ(model->session(*id), nullptr);
    EXPECT_TRUE(model->sessionIDs().isEmpty());

    // Closing an ID that is no longer known does nothing, so the count stays at one.
    model->closeSession(*id);
    EXPECT_EQ(sessions.sessions[0]->closes, 1);
    // The recent entry stays.
    EXPECT_EQ(recentIDs(), QStringList{"123456789"});
}

// The demo account gives devices and recents without network.
class DemoSessionsTest : public SessionsTest {
protected:
    void SetUp() override {
        // Calls the base of SessionsTest and skips SessionsTest itself, which would first make an
        // ordinary model.
        ModelTest::SetUp();
        model = makeModel(keychain, /*demo=*/true);
        await(model->start());
    }

    std::optional<QString> nameOfSession(const char* remoteID, std::optional<QString> name = std::nullopt) {
        const auto id = model->connect(QString::fromLatin1(remoteID), name);
        // A refused connection gets a text of its own, so that it can't pass for a session without
        // a name, which is nullopt.
        if (!id) return QStringLiteral("<refused>");
        return model->session(*id)->name();
    }
};

TEST_F(DemoSessionsTest, TheShownNameIsTheGivenOneThenTheDevicesThenTheRecents) {
    // Given: used unchanged, an empty text too, over the device's name.
    EXPECT_EQ(nameOfSession("482913076", QStringLiteral("Otro nombre")), "Otro nombre");
    // An empty QString is still a given name; leaving the argument out is what lets the model look
    // for one.
    EXPECT_EQ(nameOfSession("615204388", QString()), QString());
    // An account device not in the recents.
    EXPECT_EQ(nameOfSession("350776219"), "SERVIDOR-ALMACEN");
    // Only in the recents, with and without a name.
    ASSERT_TRUE(model->connect(QStringLiteral("111111111"), QStringLiteral("Caja")));
    ASSERT_TRUE(model->connect(QStringLiteral("222222222")));
    // Connecting again without a name finds "Caja" in the entry made by the first connection.
    EXPECT_EQ(nameOfSession("111111111"), "Caja");
    EXPECT_EQ(nameOfSession("222222222"), std::nullopt);
    // Nowhere.
    EXPECT_EQ(nameOfSession("999999999"), std::nullopt);
    // The recent entry carries the shown name.
    EXPECT_EQ(model->recents()[0].remoteID, "999999999");
    EXPECT_EQ(model->recents()[0].name, std::nullopt);
    // The last three connections were 222222222's second, 999999999's and, before them,
    // 111111111's second, so newest first puts 111111111 at index 2.
    EXPECT_EQ(model->recents()[2].name, "Caja");
}

TEST_F(DemoSessionsTest, DemoSessionsStartWithoutNetworkAndRecentsStayInMemory) {
    ASSERT_TRUE(model->connect(QStringLiteral("123456789")));
    const SessionRecord& record = *sessions.sessions.last();
    EXPECT_EQ(record.demoStarts, 1);
    EXPECT_EQ(record.starts, 0);
    EXPECT_EQ(model->recents()[0].remoteID, "123456789");
    // The recents changed in memory, as the line above shows, yet the key was not written.
    EXPECT_FALSE(settings().contains(QStringLiteral("recents")));
}

}  // namespace
}  // namespace ov::app
