/*
 * Checks how a DeviceIdentity is read from and written to JSON. The parameterised test feeds one
 * text per case to fromJson and compares the outcome with the case's flag. The plain tests then go
 * the other way, from a value to compact JSON and back, and check that equality looks at each
 * field. No keychain is involved.
 */
#include "services/keychain/device_identity.hpp"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace ov::services {
namespace {

struct JsonCase {
    const char* name;
    const char* json;
    bool reads;
};

class DeviceIdentityJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(DeviceIdentityJson, ReadsOnlyAnObjectWithTheThreeTextKeys) {
    const JsonCase& c = GetParam();
    // A null-terminated text is enough here; the "empty" case gives a zero-length array, which has
    // to be refused like broken JSON.
    const auto identity = DeviceIdentity::fromJson(QByteArray(c.json));
    // An assertion rather than an expectation, so that a refused text ends the test before the
    // optional is dereferenced below.
    ASSERT_EQ(identity.has_value(), c.reads) << c.json;
    if (c.reads) {
        EXPECT_EQ(*identity, (DeviceIdentity{"d-1", "s3cret", "123456789"}));
    }
}

// The refused texts are near misses: a key missing, null or a number, a key spelled with "Id"
// instead of "ID", the object wrapped in an array, and a text cut off inside a string. Key order
// and a further key make no difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceIdentityJson,
    ::testing::Values(
        JsonCase{"complete", R"({"deviceID":"d-1","secret":"s3cret","remoteID":"123456789"})", true},
        JsonCase{"further_key", R"({"deviceID":"d-1","secret":"s3cret","remoteID":"123456789","x":1})", true},
        JsonCase{"other_order", R"({"remoteID":"123456789","secret":"s3cret","deviceID":"d-1"})", true},
        JsonCase{"no_remote_id", R"({"deviceID":"d-1","secret":"s3cret"})", false},
        JsonCase{"null_remote_id", R"({"deviceID":"d-1","secret":"s3cret","remoteID":null})", false},
        JsonCase{"number_remote_id", R"({"deviceID":"d-1","secret":"s3cret","remoteID":123456789})", false},
        JsonCase{"web_style_keys", R"({"deviceId":"d-1","secret":"s3cret","remoteId":"123456789"})", false},
        JsonCase{"lower_remote_id", R"({"deviceID":"d-1","secret":"s3cret","remoteId":"123456789"})", false},
        JsonCase{"array", R"([{"deviceID":"d-1","secret":"s3cret","remoteID":"123456789"}])", false},
        JsonCase{"cut_off", R"({"deviceID":"d-1","secret":"s3cret","remoteID":"1234)", false},
        JsonCase{"empty", "", false}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

TEST(DeviceIdentity, WritesCompactJsonWithExactlyItsThreeKeys) {
    // The quotes in the secret have to be escaped on writing and restored on reading, which the
    // round trip at the end shows.
    const DeviceIdentity identity{"d-1", "s3cret \"quoted\"", "123456789"};
    const QByteArray json = identity.toJson().value();
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_FALSE(json.contains(": "));
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // QJsonObject gives its keys sorted, so the expected list is alphabetical and not in field
    // order.
    EXPECT_EQ(object.keys(), (QStringList{"deviceID", "remoteID", "secret"}));
    EXPECT_EQ(DeviceIdentity::fromJson(json), identity);
}

TEST(DeviceIdentity, EqualOnlyWhenEveryFieldIs) {
    const DeviceIdentity identity{"d-1", "s", "123456789"};
    EXPECT_EQ(identity, (DeviceIdentity{"d-1", "s", "123456789"}));
    EXPECT_NE(identity, (DeviceIdentity{"d-2", "s", "123456789"}));
    EXPECT_NE(identity, (DeviceIdentity{"d-1", "t", "123456789"}));
    EXPECT_NE(identity, (DeviceIdentity{"d-1", "s", "987654321"}));
}

}  // namespace
}  // namespace ov::services
