// Widget tests draw on Qt's offscreen platform with the application's font
// and icon theme installed, as the program itself does at start. Texts are
// the Spanish originals.

#include <QApplication>

#include <gtest/gtest.h>

#include "app/theme/fonts.hpp"
#include "app/theme/symbols.hpp"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ov::app::installApplicationFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
