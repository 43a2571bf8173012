#pragma once

// What the application's test programs set up in main() before any test.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <string_view>

namespace ov::testing {

// Whether the program was only asked to list its tests, as test discovery
// does at build time: that needs no display, bus or home of its own.
inline bool onlyListingTests(int argc, char** argv) {
    return std::any_of(argv, argv + argc, [](const char* argument) {
        return std::string_view(argument) == "--gtest_list_tests";
    });
}

// Points the process's home and settings folders at `home`, so that no test
// reads or writes the user's own, and has a host service capture its
// synthetic picture instead of a screen.
inline void useHome(const QString& home) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("OV_SYNTHETIC_SCREEN", "");
}

}  // namespace ov::testing
