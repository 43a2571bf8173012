// The tokens that the web fixture issues, read by their real readers: session
// tokens by the engine's check on the host, device and wake tokens by the
// local signalling server.
#include <sodium.h>

#include <QDateTime>

#include "client/token/session_token.hpp"
#include "services/web/base64url.hpp"
#include "testing/signal_server/fixture_tokens.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::services {
namespace {

// A registered anonymous device and its X25519 identity public key.
struct Computer {
    // Built in the order device id, secret, remote id; the same triple is what the anonymous calls
    // take as proof of which computer is asking.
    DeviceIdentity identity;
    // 32 random bytes, not derived from a private key: the tests only send it and compare it, so
    // no key exchange ever uses it.
    QByteArray publicKey;
};

// Helpers for the usual order of calls: registerComputer makes the device, goOnline hands its
// public key to the service, and only then can a session grant name that key. The tokens that come
// back are checked with the keys from engineKeys.
class FixtureTokensTest : public WebFixtureTest {
protected:
    Computer registerComputer(const QString& name) {
        auto api = client();
        const auto registration = await(api.registerAnonymous(name, QStringLiteral("0.1")));
        EXPECT_TRUE(registration.ok());
        QByteArray key(32, Qt::Uninitialized);
        // Fresh bytes for each computer keep the keys distinct, which the test of a token against
        // the wrong host key depends on.
        randombytes_buf(key.data(), key.size());
        return {{registration->device.id, registration->secret, registration->device.remoteId}, key};
    }

    // The computer asks for its device token, as a host does when it goes online.
    RemoteAPI::DeviceToken goOnline(const Computer& computer) {
        // A client with no account token; the device proves itself with its identity alone.
        auto api = client();
        // The service first hears of the public key here, since registration sends only a name and
        // a version.
        const auto token = await(api.anonymousDeviceToken(computer.identity, computer.publicKey, "0.1 (1)"));
        EXPECT_TRUE(token.ok());
        // A failed request gives an empty token, so the caller's own check of the token fails too
        // instead of an empty result being read.
        return token.ok() ? *token : RemoteAPI::DeviceToken{};
    }

    // Fetches the published keys as the client does and turns them into the array type that the
    // engine's check takes. The copy needs keys of 32 bytes, the only length that signingKeys lets
    // through.
    std::vector<client::SigningKey> engineKeys() {
        auto api = client();
        const auto keys = await(api.signingKeys());
        EXPECT_TRUE(keys.ok());
        std::vector<client::SigningKey> engine;
        // After a failed request the loop runs over an empty list and the caller gets no keys.
        for (const QByteArray& key : keys.ok() ? *keys : QList<QByteArray>{}) {
            client::SigningKey bytes;
            std::copy(key.begin(), key.end(), bytes.begin());
            engine.push_back(bytes);
        }
        return engine;
    }

    // A view, not a copy: the array must hold at least 32 bytes and outlive the span. The callers
    // pass the publicKey of a Computer that lives to the end of the test.
    static std::span<const std::uint8_t, 32> bytes32(const QByteArray& bytes) {
        return std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 32);
    }

    // Whole seconds since the epoch, the time that the signalling server's token readers are given
    // to judge the tokens by.
    static std::uint64_t now() { return static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()); }
};

TEST_F(FixtureTokensTest, SessionTokenPassesTheEngineCheckOfItsHostOnly) {
    // The host is the target of the session, the viewer asks for it, and the other computer exists
    // only to be refused with the same token.
    const Computer host = registerComputer(QStringLiteral("Anfitrión"));
    const Computer other = registerComputer(QStringLiteral("Otro"));
    const Computer viewer = registerComputer(QStringLiteral("Visor"));
    // Needed before the session: the grant below carries the host's key, which the service learns
    // from this call.
    goOnline(host);
    goOnline(other);
    // A repeated byte, easy to recognise when the same key comes back out of the verified token.
    const QByteArray viewerKey(32, '\x2a');

    auto api = client();
    const auto grant = await(api.anonymousSession(viewer.identity, host.identity.remoteID, viewerKey));
    ASSERT_TRUE(grant.ok());
    ASSERT_TRUE(grant->session.has_value());
    EXPECT_FALSE(grant->unattended());
    // The grant gives the host's key as base64url text, so the raw bytes are encoded before
    // comparing.
    EXPECT_EQ(grant->hostKey, std::optional<QString>(base64URL(host.publicKey)));

    const auto keys = engineKeys();
    const std::string token = grant->token.toStdString();
    // The host checks the token against its own remote id and its own public key; both must agree
    // with what was signed.
    const auto verified = client::verify_session_token(token, keys, "", host.identity.remoteID.toStdString(),
                                                       bytes32(host.publicKey));
    ASSERT_TRUE(verified.ok()) << verified.error().text();
    EXPECT_EQ(verified->sid, grant->session->id.toStdString());
    // The label is the name under which the viewer's computer registered.
    EXPECT_EQ(verified->label, "Visor");
    std::array<std::uint8_t, 32> expectedViewerKey;
    expectedViewerKey.fill(0x2a);
    EXPECT_EQ(verified->viewer_key, expectedViewerKey);
    EXPECT_FALSE(verified->unattended);

    // Another computer, with its own id and key, must refuse the token.
    EXPECT_FALSE(client::verify_session_token(token, keys, "", other.identity.remoteID.toStdString(),
                                              bytes32(other.publicKey))
                     .ok());
    // Here the id is right and only the key differs, so this shows that the key is checked by
    // itself and not just along with the id.
    EXPECT_FALSE(client::verify_session_token(token, keys, "", host.identity.remoteID.toStdString(),
                                              bytes32(other.publicKey))
                     .ok());
}

TEST_F(FixtureTokensTest, AccountSessionToItsOwnUnattendedComputerSkipsThePrompt) {
    // This client keeps the account token after signIn, so claim and startSession below act for
    // the account, while registerComputer works through a client of its own.
    auto api = client();
    ASSERT_TRUE(await(api.sendCode("eva@orvane.test")).ok());
    ASSERT_TRUE(await(api.signIn("eva@orvane.test", *web.service().codeFor("eva@orvane.test"))).ok());
    const Computer host = registerComputer(QStringLiteral("Servidor"));
    // Ties the computer to the account; with nullopt no new name is given.
    ASSERT_TRUE(await(api.claim(host.identity, std::nullopt)).ok());
    goOnline(host);
    // Set in the fixture directly, by remote id. This is what turns the grant and the token
    // unattended, where the session of the test above was not.
    web.service().setUnattended(host.identity.remoteID, true);

    const auto grant = await(api.startSession(host.identity.remoteID, QByteArray(32, '\x01')));
    ASSERT_TRUE(grant.ok());
    EXPECT_TRUE(grant->unattended());
    const auto verified =
        client::verify_session_token(grant->token.toStdString(), engineKeys(), "",
                                     host.identity.remoteID.toStdString(), bytes32(host.publicKey));
    ASSERT_TRUE(verified.ok()) << verified.error().text();
    EXPECT_TRUE(verified->unattended);
    // The label is now the account's name, here the part of the address before the @, and not a
    // computer's name.
    EXPECT_EQ(verified->label, "eva");

    // The same heartbeat is sent before and after endSession: it succeeds while the session lives
    // and gets 404 once it is over.
    ASSERT_TRUE(await(api.heartbeat(grant->session->id)).ok());
    ASSERT_TRUE(await(api.endSession(grant->session->id)).ok());
    const auto ended = await(api.heartbeat(grant->session->id));
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(failureOf(ended.error()).status, 404);
}

TEST_F(FixtureTokensTest, DeviceAndWakeTokensReadAtTheSignallingServer) {
    // The signalling server's readers take the key as a FixtureKey, so the published bytes are
    // copied over once for both kinds of token.
    const auto& published = web.service().signingPublicKey();
    testing::FixtureKey key;
    std::copy(published.begin(), published.end(), key.begin());

    auto account = client();
    ASSERT_TRUE(await(account.sendCode(QStringLiteral("leo@orvane.test"))).ok());
    ASSERT_TRUE(await(account.signIn(QStringLiteral("leo@orvane.test"),
                                     *web.service().codeFor(QStringLiteral("leo@orvane.test"))))
                    .ok());
    // The sleeper will belong to the account, which may then wake it; the helper stays unclaimed
    // and only shares the network.
    const Computer sleeper = registerComputer(QStringLiteral("Dormido"));
    const Computer helper = registerComputer(QStringLiteral("Ayudante"));
    ASSERT_TRUE(await(account.claim(sleeper.identity, std::nullopt)).ok());

    // Only the helper goes online; the sleeper never asks for a device token.
    const auto device = testing::read_device_token(goOnline(helper).token.toStdString(), key, now());
    ASSERT_TRUE(device.ok()) << device.error().text();
    EXPECT_EQ(device->remote_id, helper.identity.remoteID.toStdString());

    // One wired card with its address and a /24 prefix, then the gateway's MAC. Both computers
    // report this same value, which puts them on the same network.
    const RemoteAPI::Network network{
        {{QStringLiteral("aa:bb:cc:dd:ee:01"), QStringLiteral("192.168.1.20"), 24, true}},
        QStringLiteral("aa:bb:cc:dd:ee:ff")};
    auto anonymous = client();
    ASSERT_TRUE(await(anonymous.anonymousHeartbeat(sleeper.identity, network)).ok());
    ASSERT_TRUE(await(anonymous.anonymousHeartbeat(helper.identity, network)).ok());

    // The call takes the device id, while the claims in the token name computers by remote id.
    const auto wake = await(account.wakeDevice(sleeper.identity.deviceID));
    ASSERT_TRUE(wake.ok());
    // One helper: the other computer on that network. The sleeper does not count as its own
    // helper.
    EXPECT_EQ(wake->helpers, std::optional<qint64>(1));
    const auto claims = testing::read_wake_token(wake->token.toStdString(), key, now());
    ASSERT_TRUE(claims.ok()) << claims.error().text();
    EXPECT_EQ(claims->target, sleeper.identity.remoteID.toStdString());
    EXPECT_EQ(claims->helpers, std::vector<std::string>{helper.identity.remoteID.toStdString()});
    // One address to wake, since the reported network has one card.
    ASSERT_EQ(claims->macs.size(), 1u);
}

}  // namespace
}  // namespace ov::services
