/*
 * Puts a wrong icon theme, font and palette in place, calls installTheme() and checks that all
 * three were replaced. The expected palette follows the appearance reported by the returned
 * follower, so the test does not depend on whether the desktop is light or dark. All of this is
 * application-wide state, so the test ends by restoring the light palette.
 */
#include "app/theme/install_theme.hpp"

#include "app/theme/appearance_follower.hpp"
#include "app/theme/palette.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

TEST(InstallTheme, DressesTheApplication) {
    QIcon::setThemeName(QString());
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif")));
    QApplication::setPalette(QPalette(Qt::red));
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);

    AppearanceFollower* follower = installTheme(*application);

    EXPECT_EQ(follower->parent(), application);
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("Adwaita"));
    // The theme name alone would match even if its files could not be found, so one icon is looked
    // up too.
    EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder-symbolic")));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
    const QPalette expected = paletteFor(follower->appearance());
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), expected.color(QPalette::Base));
    EXPECT_EQ(QApplication::palette().color(QPalette::PlaceholderText),
              expected.color(QPalette::PlaceholderText));
    // Deleting a child detaches it from its parent, so the application will not delete it again.
    // It goes before the palette is reset and cannot act during later tests.
    delete follower;
    QApplication::setPalette(paletteFor(Appearance::Light));
}

}  // namespace
}  // namespace ov::app
