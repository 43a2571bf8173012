// The way down to the folder shown: which crumbs there are, which is the
// current one, and where the others lead.

#include "app/session_tools/breadcrumb_bar.hpp"
#include "screenshots.hpp"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

// Reads the accessible names, since the visible text doubles each "&" to keep it from being a
// mnemonic.
QStringList titles(const BreadcrumbBar& bar) {
    QStringList shown;
    for (const QPushButton* crumb : bar.crumbs()) shown.append(crumb->accessibleName());
    return shown;
}

TEST(BreadcrumbBar, AtTheRootOnlyTheRootShowsAndItIsCurrent) {
    BreadcrumbBar bar;
    QSignalSpy chosen(&bar, &BreadcrumbBar::chosen);
    // Without a name for the root, the bar falls back to its own wording for it.
    bar.setPath({}, std::nullopt);
    EXPECT_EQ(titles(bar), QStringList{u"Carpeta compartida"_s});
    ASSERT_EQ(bar.crumbs().size(), 1);
    EXPECT_TRUE(bar.crumbs()[0]->property("current").toBool());
    EXPECT_EQ(bar.crumbs()[0]->font().weight(), QFont::DemiBold);
    QTest::mouseClick(bar.crumbs()[0], Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0);
}

TEST(BreadcrumbBar, EachCrumbLeadsToItsPartOfThePathAndTheCurrentOneNowhere) {
    BreadcrumbBar bar;
    QSignalSpy chosen(&bar, &BreadcrumbBar::chosen);
    // Equal names in one path are distinct crumbs.
    bar.setPath({u"Documentos"_s, u"Fotos"_s, u"Fotos"_s}, u"recepcion"_s);
    EXPECT_EQ(titles(bar), (QStringList{u"recepcion"_s, u"Documentos"_s, u"Fotos"_s, u"Fotos"_s}));
    // Crumb k leads to the first k names of the path: the root to the empty path, crumb 2, the
    // first "Fotos", to Documentos/Fotos. The second "Fotos" is the current crumb and stays out of
    // the loop.
    const QList<QStringList> leadsTo{{}, {u"Documentos"_s}, {u"Documentos"_s, u"Fotos"_s}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(bar.crumbs()[k]->property("current").toBool());
        EXPECT_EQ(bar.crumbs()[k]->font().weight(), QFont::Normal);
        QTest::mouseClick(bar.crumbs()[k], Qt::LeftButton);
        // Stops here if no signal came, as last() needs a non-empty list.
        ASSERT_EQ(chosen.count(), k + 1);
        EXPECT_EQ(chosen.last().at(0).toStringList(), leadsTo[k]);
    }
    // The count stays at the three clicks of the loop.
    QTest::mouseClick(bar.crumbs()[3], Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 3);
}

TEST(BreadcrumbBar, HostileNamesShowAsPlainTextOnOneLine) {
    BreadcrumbBar bar;
    bar.setPath({u"<b>x</b>"_s, u"A & B\nC"_s}, u"<i>raíz"_s);
    // The markup is kept letter by letter, while the line break becomes U+FFFD so that the crumb
    // stays on one line.
    EXPECT_EQ(titles(bar), (QStringList{u"<i>raíz"_s, u"<b>x</b>"_s, u"A & B\uFFFDC"_s}));
    // The "&" is shown, not taken as a mnemonic.
    EXPECT_EQ(bar.crumbs()[2]->text(), u"A && B\uFFFDC"_s);
}

TEST(BreadcrumbBar, ALongPathKeepsTheDeepestFolderInView) {
    BreadcrumbBar bar;
    // Narrow enough that thirteen crumbs, the root and twelve folders, can't fit, which the
    // maximum above 0 confirms below.
    bar.resize(260, 40);
    QStringList path;
    for (int depth = 0; depth < 12; ++depth) path.append(u"Carpeta número %1"_s.arg(depth));
    bar.setPath(path, std::nullopt);
    testing::keepScreenshot(bar, u"breadcrumbs-long"_s);
    // Lets pending layout and scrolling events run before the scroll bar is read.
    QApplication::processEvents();
    ASSERT_GT(bar.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(bar.horizontalScrollBar()->value(), bar.horizontalScrollBar()->maximum());
}

}  // namespace
}  // namespace ov::app
