/*
 * Checks how the recents list is turned into JSON and back, and how it is kept in the settings. A
 * table of JSON texts drives one parameterised test of reading, a round trip covers writing, and
 * the last test goes through a settings file in a temporary folder. Reading is all or nothing: one
 * bad element refuses the text, while an empty array is a valid empty list.
 */
#include "app/model/recent.hpp"

#include <gtest/gtest.h>
#include <QSettings>
#include <QTemporaryDir>

namespace ov::app {

// GoogleTest finds PrintTo by argument-dependent lookup, which ignores the unnamed namespace
// below, so this overload has to stand outside it.
inline void PrintTo(const Recent& recent, std::ostream* out) {
    *out << "{" << recent.remoteID.toStdString() << ", "
         << recent.name.value_or(QStringLiteral("<none>")).toStdString() << ", "
         << recent.lastUsed.toString(Qt::ISODateWithMs).toStdString() << "}";
}

namespace {

// A fixed UTC spec keeps the expected times independent of the machine's time zone.
QDateTime utc(qint64 msecsSince1970) {
    return QDateTime::fromMSecsSinceEpoch(msecsSince1970, Qt::UTC);
}

struct ReadCase {
    const char* name;
    const char* json;
    // Holds nullopt where the whole text is refused; an empty list is a different, successful
    // result and compares unequal to it.
    std::optional<QList<Recent>> expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class RecentsJsonTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecentsJsonTest, Reads) {
    EXPECT_EQ(recentsFromJson(QByteArray(GetParam().json)), GetParam().expected);
}

const QString id1 = QStringLiteral("123456789");
const QString id2 = QStringLiteral("987654321");

// JSON dates count seconds from 2001, the expected ones milliseconds from 1970, where 2001-01-01
// is 978307200000. So 1.25 gives 978307201250, and -86400.5, a day and half a second earlier,
// gives 978220799500. A missing name and a null one both read as nullopt, but "" stays a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentsJsonTest,
    ::testing::Values(
        // Seconds since 2001-01-01 UTC, with fraction.
        ReadCase{"reference_date", R"([{"remoteID":"123456789","name":"Caja","lastUsed":0}])",
                 QList<Recent>{{id1, QStringLiteral("Caja"), utc(978307200000)}}},
        ReadCase{"fraction_and_key_order", R"([{"lastUsed":1.25,"remoteID":"123456789","name":"Caja"}])",
                 QList<Recent>{{id1, QStringLiteral("Caja"), utc(978307201250)}}},
        ReadCase{"before_reference", R"([{"remoteID":"123456789","lastUsed":-86400.5}])",
                 QList<Recent>{{id1, std::nullopt, utc(978220799500)}}},
        ReadCase{"missing_name", R"([{"remoteID":"123456789","lastUsed":10}])",
                 QList<Recent>{{id1, std::nullopt, utc(978307210000)}}},
        ReadCase{"null_name", R"([{"remoteID":"123456789","name":null,"lastUsed":10}])",
                 QList<Recent>{{id1, std::nullopt, utc(978307210000)}}},
        ReadCase{"empty_name_is_a_name", R"([{"remoteID":"123456789","name":"","lastUsed":10}])",
                 QList<Recent>{{id1, QString(), utc(978307210000)}}},
        ReadCase{
            "order_kept_unsorted",
            R"([{"remoteID":"123456789","lastUsed":1},{"remoteID":"987654321","lastUsed":2}])",
            QList<Recent>{{id1, std::nullopt, utc(978307201000)}, {id2, std::nullopt, utc(978307202000)}}},
        ReadCase{"empty_array", "[]", QList<Recent>{}},
        ReadCase{"one_bad_element",
                 R"([{"remoteID":"123456789","lastUsed":1},{"remoteID":987654321,"lastUsed":2}])",
                 std::nullopt},
        ReadCase{"name_of_wrong_type", R"([{"remoteID":"123456789","name":5,"lastUsed":1}])", std::nullopt},
        ReadCase{"date_as_text", R"([{"remoteID":"123456789","lastUsed":"2024-01-01"}])", std::nullopt},
        ReadCase{"date_missing", R"([{"remoteID":"123456789"}])", std::nullopt},
        ReadCase{"date_far_out", R"([{"remoteID":"123456789","lastUsed":1e300}])", std::nullopt},
        ReadCase{"element_not_object", R"(["123456789"])", std::nullopt},
        ReadCase{"object_not_array", R"({"remoteID":"123456789","lastUsed":1})", std::nullopt},
        ReadCase{"not_json", "recents", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The first time lies 721692800.123 seconds after the reference date, so equality after the round
// trip shows that the milliseconds survive the fraction. The second is the reference date itself
// and is written as a plain 0.
TEST(RecentsJson, WritesWhatItReadsLeavingOutAnAbsentName) {
    const QList<Recent> recents{{id1, QStringLiteral("Oficina «Norte»"), utc(1700000000123)},
                                {id2, std::nullopt, utc(978307200000)}};
    const QByteArray json = recentsToJson(recents);
    EXPECT_EQ(recentsFromJson(json), recents);
    EXPECT_FALSE(json.contains("null"));
    EXPECT_TRUE(json.contains(R"("lastUsed":0)"));
}

TEST(RecentsSetting, IsBytesAndAnythingElseReadsAsEmpty) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // With no key in the file yet, loading gives an empty list and not a failure.
    EXPECT_TRUE(loadRecents(settings).isEmpty());

    const QList<Recent> recents{{id1, QStringLiteral("Caja"), utc(1700000000000)}};
    saveRecents(settings, recents);
    settings.sync();
    QSettings reopened(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(loadRecents(reopened), recents);

    // The same JSON as text is not the stored form.
    reopened.setValue(QStringLiteral("recents"), QString::fromUtf8(recentsToJson(recents)));
    EXPECT_TRUE(loadRecents(reopened).isEmpty());
}

}  // namespace
}  // namespace ov::app
