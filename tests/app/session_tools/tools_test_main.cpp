// Widget tests draw on Qt's offscreen platform, in Spanish, with the
// application's font and icon theme installed as the program does at start.

#include "app/theme/fonts.hpp"
#include "app/theme/symbols.hpp"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "es");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QApplication application(argc, argv);
    ov::app::installSymbolTheme();
    ov::app::installApplicationFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
