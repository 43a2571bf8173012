/*
 * Checks how the bodies of the service's answers become records, and how a network report becomes
 * JSON, without any server. The body goes straight into a read function, and the test looks at
 * either the record or the error. The rules are strict about required fields and types, lenient
 * about unknown keys, and keep an absent optional apart from a false or empty one. Two readers
 * follow rules of their own: the one for the current user turns a bad answer into no user, and the
 * one for signing keys skips unusable keys but fails when none is left.
 */
#include "services/web/records.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "services/web/answers.hpp"

namespace ov::services::api {
namespace {

// One body and whether it must be accepted. The name also becomes part of the test's name, so it
// has to stay unique within its table.
struct AnswerCase {
    const char* name;
    const char* body;
    bool reads;
};

// GoogleTest prints a parameter with this operator; without it a failure would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

// Works with any read function whose result has ok() and whose error has a detail.
template <class Read>
void expectReads(const AnswerCase& c, Read read) {
    const auto result = read(QByteArray(c.body));
    // The error is only touched when the read failed; when it succeeded there is none to ask.
    EXPECT_EQ(result.ok(), c.reads) << c.name << ": "
                                    << (result.ok() ? "read" : result.error().detail.toStdString());
}

// The required fields without braces, so that a test can add further keys or wrap them in another
// object.
constexpr const char* device_fields = R"("id":"d1","remoteId":"123456789","name":"Mac")";

class DeviceListCases : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DeviceListCases, OneBadElementFailsTheWholeList) {
    expectReads(GetParam(), readDeviceList);
}

// A null counts as absent for an optional field such as platform, but fails a required one such as
// id. Types are not converted: neither "true" nor 1 is a boolean. Key names must match in case,
// and one bad element is enough to fail the list.
INSTANTIATE_TEST_SUITE_P(
    Rules, DeviceListCases,
    ::testing::Values(
        AnswerCase{"empty list", R"({"devices":[]})", true}, AnswerCase{"no devices key", R"({})", false},
        AnswerCase{"devices null", R"({"devices":null})", false},
        AnswerCase{"devices not a list", R"({"devices":{}})", false},
        AnswerCase{"required fields only", R"({"devices":[{"id":"d1","remoteId":"1","name":"n"}]})", true},
        AnswerCase{"platform null", R"({"devices":[{"id":"d","remoteId":"1","name":"n","platform":null}]})",
                   true},
        AnswerCase{"platform a number", R"({"devices":[{"id":"d","remoteId":"1","name":"n","platform":5}]})",
                   false},
        AnswerCase{"online as text", R"({"devices":[{"id":"d","remoteId":"1","name":"n","online":"true"}]})",
                   false},
        AnswerCase{"online as 1", R"({"devices":[{"id":"d","remoteId":"1","name":"n","online":1}]})", false},
        AnswerCase{"second element bad",
                   R"({"devices":[{"id":"d","remoteId":"1","name":"n"},{"id":"e","remoteId":"2"}]})", false},
        AnswerCase{"remoteID in another case", R"({"devices":[{"id":"d","remoteID":"1","name":"n"}]})",
                   false},
        AnswerCase{"id null", R"({"devices":[{"id":null,"remoteId":"1","name":"n"}]})", false},
        AnswerCase{"element not an object", R"({"devices":["d"]})", false},
        AnswerCase{"unknown keys ignored",
                   R"({"extra":1,"devices":[{"id":"d","remoteId":"1","name":"n","os":{"x":[1]}}]})", true},
        AnswerCase{"not JSON", R"({"devices":[)", false}, AnswerCase{"a list at the top", R"([])", false},
        AnswerCase{"empty body", "", false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "id null" becomes
        // "id_null".
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can have.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(DeviceRecord, KeepsAbsentAndFalseApart) {
    // Two devices with the same required fields; only the first has the optional ones, so any
    // difference between the records comes from those.
    const auto list =
        readDeviceList(QByteArray(R"({"devices":[)") + "{" + device_fields +
                       R"(,"online":false,"platform":"linux","lastSeenAt":"2026-01-02T03:04:05Z"},)" + "{" +
                       device_fields + "}]}");
    ASSERT_TRUE(list.ok()) << list.error().detail.toStdString();
    ASSERT_EQ(list->size(), 2);
    // A reported false must stay a value, while the device without the key gives nullopt: offline
    // and unknown are different answers.
    EXPECT_EQ((*list)[0].online, std::optional<bool>(false));
    EXPECT_EQ((*list)[0].platform, std::optional<QString>(QStringLiteral("linux")));
    EXPECT_EQ((*list)[0].lastSeenAt, std::optional<QString>(QStringLiteral("2026-01-02T03:04:05Z")));
    EXPECT_EQ((*list)[1].online, std::nullopt);
    EXPECT_EQ((*list)[1].id, QStringLiteral("d1"));
    EXPECT_EQ((*list)[1].remoteId, QStringLiteral("123456789"));
}

TEST(DeviceRecord, EqualityAndHashCoverEveryField) {
    // The copies differ from this one in a single field each: one by a second in lastSeenAt, the
    // other by online being false instead of absent.
    const Device base{
        .id = "d", .remoteId = "1", .name = "n", .lastSeenAt = QStringLiteral("2026-01-01T00:00:00Z")};
    Device otherTime = base;
    otherTime.lastSeenAt = QStringLiteral("2026-01-01T00:00:01Z");
    Device falseOnline = base;
    falseOnline.online = false;
    EXPECT_NE(QList<Device>{base}, QList<Device>{otherTime});
    EXPECT_NE(base, falseOnline);
    EXPECT_EQ(base, Device(base));
    // Equal devices must hash alike under the same seed, or a QSet would keep duplicates.
    EXPECT_EQ(qHash(base, 7), qHash(Device(base), 7));
    // Four entries with base in twice, so three remain. The two near copies must not be merged
    // with it.
    const QSet<Device> set{base, otherTime, falseOnline, base};
    EXPECT_EQ(set.size(), 3);
}

TEST(RelayRecord, PortIsAnUnsigned16BitWholeNumber) {
    // A number counts by its value and not its spelling, so 443.0 reads as 443. Outside 0 to 65535
    // the port is refused rather than wrapped: 70000 must not turn into 4464.
    const struct {
        const char* port;
        std::optional<quint16> expected;
    } cases[] = {
        {"443", 443},
        {"0", 0},
        {"65535", 65535},
        {"443.0", 443},
        {"70000", std::nullopt},
        {"-1", std::nullopt},
        {"\"443\"", std::nullopt},
        {"443.5", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        // The port is pasted in as raw JSON, which lets the table hold quoted text, null and true
        // as well as numbers.
        const auto relay = readRelayAnswer(
            QByteArray(R"({"host":"relay.example","certSha256":"ab","port":)") + c.port + "}");
        ASSERT_EQ(relay.ok(), c.expected.has_value()) << "port " << c.port;
        if (relay.ok()) {
            EXPECT_EQ(relay->port, *c.expected);
            EXPECT_EQ(relay->host, QStringLiteral("relay.example"));
            EXPECT_EQ(relay->certSha256, QStringLiteral("ab"));
        }
    }
}

TEST(SessionGrantRecord, OptionalAndRequiredFields) {
    // A session may be missing or null, but once it is an object it needs a text id. The mode is
    // required yet may be empty. The heartbeat interval must be a whole number that fits 64 signed
    // bits: 30.0 passes, 1.5 does not, and 1e19 is above the limit of about 9.22e18.
    const struct {
        const char* body;
        bool reads;
    } cases[] = {
        {R"({"token":"t","mode":"attended"})", true},
        {R"({"token":"t","mode":"attended","session":null})", true},
        {R"({"token":"t","mode":"attended","session":{}})", false},
        {R"({"token":"t","mode":"attended","session":{"id":7}})", false},
        {R"({"token":"t"})", false},
        {R"({"token":"t","mode":""})", true},
        {R"({"mode":"unattended"})", false},
        {R"({"token":"t","mode":"x","hostKey":5})", false},
        {R"({"token":"t","mode":"x","heartbeatInterval":30.0})", true},
        {R"({"token":"t","mode":"x","heartbeatInterval":1.5})", false},
        {R"({"token":"t","mode":"x","heartbeatInterval":9223372036854775807})", true},
        {R"({"token":"t","mode":"x","heartbeatInterval":1e19})", false},
        {R"({"token":"t","mode":"x","heartbeatInterval":"30"})", false},
    };
    for (const auto& c : cases) {
        const auto grant = readSessionGrantAnswer(c.body);
        EXPECT_EQ(grant.ok(), c.reads) << c.body;
    }
}

TEST(SessionGrantRecord, ReadsEveryField) {
    const auto full = readSessionGrantAnswer(
        R"({"session":{"id":"s1"},"token":"t","hostKey":"AAAA","heartbeatInterval":9223372036854775807,"mode":"unattended"})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->session->id, QStringLiteral("s1"));
    EXPECT_EQ(full->hostKey, std::optional<QString>(QStringLiteral("AAAA")));
    // The largest qint64 must arrive exactly. Read through a double it would round up to 2^63,
    // which no longer fits.
    EXPECT_EQ(full->heartbeatInterval, std::optional<qint64>(9223372036854775807LL));
    // Follows from the mode "unattended"; the empty mode further down gives false.
    EXPECT_TRUE(full->unattended());

    const auto bare = readSessionGrantAnswer(R"({"token":"t","mode":""})");
    ASSERT_TRUE(bare.ok());
    // Each absent optional stays empty, with no default put in its place.
    EXPECT_EQ(bare->session, std::nullopt);
    EXPECT_EQ(bare->hostKey, std::nullopt);
    EXPECT_EQ(bare->heartbeatInterval, std::nullopt);
    EXPECT_FALSE(bare->unattended());
}

TEST(OtherRecords, RequiredAndOptionalFields) {
    // The device inside lacks its name, and that fails the whole registration.
    EXPECT_FALSE(readRegistrationAnswer(R"({"device":{"id":"d","remoteId":"1"},"secret":"s"})").ok());
    const auto registration =
        readRegistrationAnswer(R"({"device":{"id":"d","remoteId":"1","name":"n"},"secret":"s"})");
    ASSERT_TRUE(registration.ok());
    EXPECT_EQ(*registration, (Registration{{"d", "1", "n"}, "s"}));

    const auto wake = readWakeGrantAnswer(R"({"token":"w"})");
    ASSERT_TRUE(wake.ok());
    // An absent count of helpers is kept as unknown and not turned into 0.
    EXPECT_EQ(*wake, (WakeGrant{"w", std::nullopt}));
    EXPECT_EQ(readWakeGrantAnswer(R"({"token":"w","helpers":2})")->helpers, std::optional<qint64>(2));
    // A boolean is not taken as the number 1.
    EXPECT_FALSE(readWakeGrantAnswer(R"({"token":"w","helpers":true})").ok());

    EXPECT_TRUE(readDeviceTokenAnswer(R"({"token":"t","remoteId":"1"})").ok());
    // The remote id is required; an organization id does not make up for it.
    EXPECT_FALSE(readDeviceTokenAnswer(R"({"token":"t","organizationId":"o"})").ok());
    EXPECT_EQ(readDeviceTokenAnswer(R"({"token":"t","remoteId":"1","organizationId":"o"})")->organizationId,
              std::optional<QString>(QStringLiteral("o")));

    // The session next to the user is an unknown key here and is ignored.
    EXPECT_TRUE(readSignedInUser(R"({"user":{"name":"Ana","email":"a@x"},"session":{}})").ok());
    EXPECT_FALSE(readSignedInUser(R"({"user":{"name":"Ana"}})").ok());
    // This answer holds its device under a "device" key, and other keys beside it do no harm.
    EXPECT_TRUE(readWrappedDevice(QByteArray(R"({"other":1,"device":{)") + device_fields + "}}").ok());
}

// This reader has no error to give: broken JSON, an empty body and a user without an email all
// come out as nullopt. readSignedInUser, by contrast, fails when the email is missing.
TEST(CurrentUser, AnythingButAUserReadsAsNoUser) {
    for (const char* body : {"null", "{}", R"({"user":null})", "", "not json", R"({"user":{"name":"A"}})"}) {
        EXPECT_EQ(readCurrentUser(body), std::nullopt) << body;
    }
    EXPECT_EQ(readCurrentUser(R"({"user":{"name":"A","email":"a@x"}})"),
              (std::optional<User>(User{"A", "a@x"})));
}

TEST(NetworkRecord, WritesEveryKey) {
    // Compact output has no spaces, and QJsonObject keeps its keys sorted, so the text can be
    // compared as a whole.
    const auto compact = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    };
    // Even an empty network writes both keys: an empty list, and an explicit null for the unknown
    // gateway.
    EXPECT_EQ(compact(toJson(Network{})), R"({"cards":[],"gatewayMac":null})");
    // The card's fields are in the order MAC, IPv4 address, prefix length, wired.
    const Network network{{{"aa:bb:cc:dd:ee:ff", "192.168.1.5", 24, true}},
                          QStringLiteral("11:22:33:44:55:66")};
    const QJsonObject json = toJson(network);
    EXPECT_EQ(json.value("gatewayMac").toString(), QStringLiteral("11:22:33:44:55:66"));
    const QJsonObject card = json.value("cards").toArray().at(0).toObject();
    EXPECT_EQ(card.value("mac").toString(), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(card.value("ipv4").toString(), QStringLiteral("192.168.1.5"));
    EXPECT_EQ(card.value("prefix").toInteger(), 24);
    // Compared as a QJsonValue, so it must be a real boolean and not a 1 or a text.
    EXPECT_EQ(card.value("wired"), QJsonValue(true));
}

TEST(SigningKeys, KeepsEd25519KeysOfThirtyTwoBytesInOrder) {
    const QString k1 = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");  // bytes 0..31
    const QString k2 = QStringLiteral("__79_Pv6-fj39vX08_Lx8O_u7ezr6uno5-bl5OPi4eA");  // bytes 255..224
    // Five entries, of which the first and the last are kept. Between them stand a value with a
    // space, which base64url does not allow, a key of another type, and one of only 4 bytes. Each
    // is skipped without failing the document.
    const auto keys = readSigningKeys(QStringLiteral(R"({"keys":[
        {"kty":"OKP","crv":"Ed25519","x":"%1"},
        {"kty":"OKP","crv":"Ed25519","x":"AAEC AwQ"},
        {"kty":"RSA","n":"x","e":"AQAB"},
        {"kty":"OKP","crv":"Ed25519","x":"AAECAw"},
        {"kty":"OKP","crv":"Ed25519","x":"%2"}]})")
                                          .arg(k1, k2)
                                          .toUtf8());
    ASSERT_TRUE(keys.ok());
    ASSERT_EQ(keys->size(), 2);
    // The last byte of the first key and the first byte of the second show that the keys were
    // decoded in full and kept their order.
    EXPECT_EQ((*keys)[0][31], char(31));
    // The cast is needed where char is signed, since the byte 255 would otherwise compare as -1.
    EXPECT_EQ(static_cast<unsigned char>((*keys)[1][0]), 255);
}

TEST(SigningKeys, NoUsableKeyIsNoKeys) {
    // Three ways to be unusable: another key type, the wrong curve even with a value of full
    // length, and the right curve with no value at all.
    const auto keys = readSigningKeys(R"({"keys":[
        {"kty":"RSA","n":"x"},
        {"kty":"OKP","crv":"X25519","x":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"},
        {"kty":"OKP","crv":"Ed25519"}]})");
    ASSERT_FALSE(keys.ok());
    // The status is 0 because the failure comes from reading the document and not from an HTTP
    // status.
    EXPECT_EQ(std::get<Failure>(keys.error()),
              (Failure{0, "NO_KEYS", QStringLiteral("El servidor no publica sus claves")}));
}

// The type is required of each key, so its absence is a malformed document and a DecodeError,
// while a missing "x" above only made that key unusable.
TEST(SigningKeys, AKeyWithoutTypeFailsTheDocument) {
    const auto keys = readSigningKeys(R"({"keys":[{"crv":"Ed25519","x":"AAAA"}]})");
    ASSERT_FALSE(keys.ok());
    EXPECT_TRUE(std::holds_alternative<DecodeError>(keys.error()));
}

}  // namespace
}  // namespace ov::services::api
