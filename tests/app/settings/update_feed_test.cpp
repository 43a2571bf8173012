// Reading the signed feed: nothing is believed without a valid signature.

#include "app/settings/update_feed.hpp"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "app/settings/build_info.hpp"
#include "feed_fixture.hpp"

namespace ov::app {
namespace {

using testing::announcement;
using testing::FeedSigner;

// The notes carry accented letters, so the text also has to survive UTF-8 and the envelope
// unchanged.
TEST(UpdateFeedTest, ReadsASignedAnnouncement) {
    const FeedSigner signer;
    const auto offer = readSignedFeed(signer.sign(announcement(QStringLiteral("2.1"), QStringLiteral("45"),
                                                               QStringLiteral("https://orvane.example/2.1"),
                                                               QStringLiteral("Más rápido."))),
                                      signer.publicKey());
    // Stops the test on a refusal, as the lines below read the offer itself.
    ASSERT_TRUE(offer.ok()) << offer.error().toStdString();
    EXPECT_EQ(offer->release.version, QStringLiteral("2.1"));
    EXPECT_EQ(offer->release.build, QStringLiteral("45"));
    EXPECT_EQ(offer->page, QUrl(QStringLiteral("https://orvane.example/2.1")));
    EXPECT_EQ(offer->notes, QStringLiteral("Más rápido."));
}

TEST(UpdateFeedTest, RefusesWhatTheKeyDidNotSign) {
    const FeedSigner signer;
    const FeedSigner stranger;
    const QByteArray genuine = announcement(QStringLiteral("2.1"), QStringLiteral("45"));
    // A newer version with a page elsewhere: what a forger would want to have accepted under the
    // signature of the genuine announcement.
    const QByteArray forged =
        announcement(QStringLiteral("9.0"), QStringLiteral("1"), QStringLiteral("https://evil.example/"));
    QByteArray flipped = signer.sign(genuine);
    // The envelope is JSON with the signature in Base64. It is decoded, altered and encoded again,
    // so the result is still well formed and has the right length, and only verification can
    // refuse it.
    QJsonObject envelope = QJsonDocument::fromJson(flipped).object();
    QByteArray signature = QByteArray::fromBase64(envelope.value(u"signature").toString().toLatin1());
    // Changes the lowest bit of one byte.
    signature[10] = static_cast<char>(signature[10] ^ 0x01);
    envelope.insert(u"signature", QString::fromLatin1(signature.toBase64()));
    flipped = QJsonDocument(envelope).toJson();

    const struct {
        const char* what;
        QByteArray document;
        QByteArray key;
    } cases[] = {
        {"signed by another key", stranger.sign(genuine), signer.publicKey()},
        {"announcement changed after signing", signer.signAs(forged, genuine), signer.publicKey()},
        {"one bit of the signature flipped", flipped, signer.publicKey()},
        {"no signature", R"({"announcement":")" + genuine.toBase64() + R"("})", signer.publicKey()},
        {"signature not Base64", R"({"announcement":")" + genuine.toBase64() + R"(","signature":"@@"})",
         signer.publicKey()},
        {"no usable key", signer.sign(genuine), QByteArray()},
        {"not JSON", "<rss/>", signer.publicKey()},
    };
    for (const auto& c : cases) {
        const auto offer = readSignedFeed(c.document, c.key);
        ASSERT_FALSE(offer.ok()) << c.what;
        // Every case gives the same message, even a document that is not JSON: whatever cannot be
        // verified counts as unsigned.
        EXPECT_EQ(offer.error(), QStringLiteral("El anuncio de actualizaciones no lleva una firma válida."))
            << c.what;
    }
}

// All of these carry a valid signature, so the refusal must come from the content: a page that is
// not https or names no host, a missing build, a version or notes of the wrong JSON type, or an
// array in place of an object.
TEST(UpdateFeedTest, RefusesSignedAnnouncementsItCannotUse) {
    const FeedSigner signer;
    const QByteArray cases[] = {
        announcement(QStringLiteral("2.1"), QStringLiteral("45"), QStringLiteral("http://orvane.example/")),
        announcement(QStringLiteral("2.1"), QStringLiteral("45"), QStringLiteral("file:///usr/bin/orvane")),
        announcement(QStringLiteral("2.1"), QStringLiteral("45"), QStringLiteral("https://")),
        R"({"version":"2.1","page":"https://orvane.example/"})",
        R"({"version":2.1,"build":"45","page":"https://orvane.example/"})",
        R"({"version":"2.1","build":"45","page":"https://orvane.example/","notes":7})",
        "[]",
    };
    for (const QByteArray& text : cases) {
        const auto offer = readSignedFeed(signer.sign(text), signer.publicKey());
        EXPECT_FALSE(offer.ok()) << text.toStdString();
    }
}

TEST(UpdateFeedTest, CapsDocumentAndNotes) {
    const FeedSigner signer;
    // Ten characters too many are cut off and the offer still stands, since long notes are no
    // reason to withhold a release.
    const QString longNotes(kMaxNotesChars + 10, u'x');
    const auto offer =
        readSignedFeed(signer.sign(announcement(QStringLiteral("2.1"), QStringLiteral("45"),
                                                QStringLiteral("https://orvane.example/"), longNotes)),
                       signer.publicKey());
    ASSERT_TRUE(offer.ok());
    EXPECT_EQ(offer->notes.size(), kMaxNotesChars);

    // The notes alone reach the document's limit, and the JSON and Base64 around them push it
    // over. Such a document is refused whole and not shortened, because a signature holds only for
    // the complete announcement.
    const QString hugeNotes(kMaxFeedBytes, u'x');
    EXPECT_FALSE(
        readSignedFeed(signer.sign(announcement(QStringLiteral("2.1"), QStringLiteral("45"),
                                                QStringLiteral("https://orvane.example/"), hugeNotes)),
                       signer.publicKey())
            .ok());
}

TEST(UpdateFeedTest, TheBuiltInKeyIsAnEd25519PublicKeyAndTheBuildCarriesIt) {
    // An Ed25519 public key is 32 bytes long in its raw form.
    EXPECT_EQ(builtInUpdateKey().size(), 32);
    EXPECT_EQ(BuildInfo::current().feedKey, builtInUpdateKey());
    // A default BuildInfo carries the key too, so a build description that names only version and
    // feed still verifies against it.
    EXPECT_EQ(BuildInfo{}.feedKey, builtInUpdateKey());
}

}  // namespace
}  // namespace ov::app
