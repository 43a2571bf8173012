/*
 * Checks the typed readers over QSettings: a value of the expected kind is returned, and a missing
 * or unsuitable one gives the caller's fallback. The first test stores and reads through one open
 * object, the second closes it and reads through a new one. Both use an INI file in a temporary
 * folder that goes away with the fixture.
 */
#include "app/core/settings_readers.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <memory>

namespace ov::app {
namespace {

class SettingsReadersTest : public ::testing::Test {
protected:
    // Every call makes a new QSettings on the same path, so a later one finds what an earlier one
    // stored.
    std::unique_ptr<QSettings> open() const {
        return std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    }

    QTemporaryDir dir;
};

TEST_F(SettingsReadersTest, ValuesOfAnotherTypeGiveTheFallback) {
    auto settings = open();
    settings->setValue("flagTrue", true);
    settings->setValue("flagText", "false");
    settings->setValue("flagWord", "yes");
    settings->setValue("flagNumber", 1);
    settings->setValue("bitrate", qint64(25000000));
    settings->setValue("bitrateText", "4000000");
    settings->setValue("bitrateFraction", "12.5");
    settings->setValue("bitrateWord", "fast");
    settings->setValue("bitrateBool", true);
    settings->setValue("bitrateHuge", std::numeric_limits<quint64>::max());
    settings->setValue("viewMode", "realSize");
    settings->setValue("viewModeNumber", 3);

    // The fallback differs from the stored value here, so a pass cannot come from the fallback. A
    // plain QVariant::toBool would turn both "yes" and 1 into true; the reader is expected to
    // refuse them and accept only a real bool or its text.
    EXPECT_EQ(readBool(*settings, "flagTrue", false), true);
    EXPECT_EQ(readBool(*settings, "flagText", true), false);
    EXPECT_EQ(readBool(*settings, "flagWord", false), false);
    EXPECT_EQ(readBool(*settings, "flagNumber", false), false);
    EXPECT_EQ(readBool(*settings, "missing", true), true);

    EXPECT_EQ(readInteger(*settings, "bitrate", 12000000), 25000000);
    EXPECT_EQ(readInteger(*settings, "bitrateText", 12000000), 4000000);
    EXPECT_EQ(readInteger(*settings, "bitrateFraction", 12000000), 12000000);
    EXPECT_EQ(readInteger(*settings, "bitrateWord", 12000000), 12000000);
    // Converted as a number, true would be 1; the fallback shows that a bool is not taken for an
    // integer.
    EXPECT_EQ(readInteger(*settings, "bitrateBool", 12000000), 12000000);
    // The largest quint64 does not fit a signed 64-bit integer, so it must give the fallback and
    // not a wrapped number.
    EXPECT_EQ(readInteger(*settings, "bitrateHuge", 12000000), 12000000);
    EXPECT_EQ(readInteger(*settings, "missing", 12000000), 12000000);

    EXPECT_EQ(readText(*settings, "viewMode", "fit"), "realSize");
    // The stored 3 must not come back as the text "3".
    EXPECT_EQ(readText(*settings, "viewModeNumber", "fit"), "fit");
    EXPECT_EQ(readText(*settings, "missing", "fit"), "fit");
}

TEST_F(SettingsReadersTest, ValuesReadBackTheSameFromTheFile) {
    {
        // QSettings writes its pending changes when destroyed, so the inner scope has to end
        // before the path is opened again.
        auto settings = open();
        settings->setValue("allowControl", false);
        settings->setValue("shareFiles", true);
        settings->setValue("bitrate", qint64(4000000));
        settings->setValue("viewMode", "realSize");
    }
    const auto settings = open();
    EXPECT_EQ(readBool(*settings, "allowControl", true), false);
    EXPECT_EQ(readBool(*settings, "shareFiles", false), true);
    EXPECT_EQ(readInteger(*settings, "bitrate", 12000000), 4000000);
    EXPECT_EQ(readText(*settings, "viewMode", "fit"), "realSize");
}

}  // namespace
}  // namespace ov::app
