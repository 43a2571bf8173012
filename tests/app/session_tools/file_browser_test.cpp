// The remote file browser over a session whose host the fake engine plays:
// the way down and back up, the selection, what double clicks, the context
// menu and "Descargar" ask for, the listing's states, hostile names and the
// footer.

#include "app/session_tools/breadcrumb_bar.hpp"
#include "app/session_tools/download_notice_view.hpp"
#include "app/session_tools/file_browser_sheet.hpp"
#include "app/session_tools/transfer_progress_view.hpp"
#include "screenshots.hpp"
#include "tools_rig.hpp"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;
using Entries = std::vector<bindings::RemoteEntry>;

// The fields are name, whether it is a folder, size and time of change; a folder is sent with both
// numbers at 0.
bindings::RemoteEntry folder(const std::string& name) {
    return {name, true, 0, 0};
}
// The time is in seconds since the epoch, and the default 0 is shown as a dash instead of a date.
bindings::RemoteEntry file(const std::string& name, std::uint64_t size = 1200, std::uint64_t modified = 0) {
    return {name, false, size, modified};
}

// Puts a sheet over a connected session and plays the host's side. Requests pile up in the fake
// engine's `browsed` and `downloads`, which the tests read back; nothing is listed until `answer`
// delivers a listing.
class FileBrowserTest : public testing::ToolsRig {
protected:
    // Opening the browser asks for the root's listing, which `answer` needs to find in `browsed`.
    // The sheet is built after that answer, so it starts with the rows in place. Tests therefore
    // count from one listing already asked for.
    void open(const Entries& root) {
        connect(testing::sharing(true, false));
        session->openFileBrowser();
        answer(root);
        sheet = std::make_unique<FileBrowserSheet>(*session);
        settle();
    }

    // The host answers the last listing asked for.
    void answer(const Entries& entries, std::optional<std::string> error = std::nullopt) {
        // Requests are numbered from 0 in the order they were asked for, so the last one is the
        // size less one: with three listings asked for, the answer goes to request 2. At least one
        // must have been asked for.
        const auto request = static_cast<std::uint32_t>(engine().browsed.size() - 1);
        host([&](bindings::ViewerDelegate& engine) {
            // The parameter hides the rig's `engine()`, hence `this->`. The path is echoed from
            // the request, so the answer matches the folder asked for.
            engine.onDirListing(request, this->engine().browsed.back(), entries, error);
        });
    }

    // Gives an empty list when nothing was downloaded, so a comparison fails plainly instead of
    // reading the back of an empty vector.
    std::vector<std::string> lastDownload() {
        return engine().downloads.empty() ? std::vector<std::string>{} : engine().downloads.back().paths;
    }

    // The cells' shown text from top to bottom, so it checks the order of the rows as well as
    // their wording.
    QStringList column(int index) const {
        QStringList cells;
        for (int row = 0; row < sheet->table()->rowCount(); ++row)
            cells.append(sheet->table()->item(row, index)->text());
        return cells;
    }

    // The sheet was built on `*session`, so it goes before the rig's own teardown runs.
    void TearDown() override {
        sheet.reset();
        ToolsRig::TearDown();
    }

    std::unique_ptr<FileBrowserSheet> sheet;
};

TEST_F(FileBrowserTest, AtTheRootUpIsDisabledAndFoldersOpenWithADoubleClick) {
    open({file("b.txt"), folder("Fotos"), folder("Documentos")});
    EXPECT_FALSE(sheet->upButton()->isEnabled());
    // The refresh button shows an icon alone: a screen reader reads its name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->refreshButton())->text(QAccessible::Name),
              u"Actualizar"_s);
    EXPECT_EQ(sheet->breadcrumbs()->crumbs().size(), 1);
    EXPECT_EQ(sheet->breadcrumbs()->crumbs()[0]->accessibleName(), u"recepcion"_s);
    // Rows follow the sorted listing, not the host's order: folders come before files, and
    // Documentos before Fotos. Row numbers in these tests refer to this order.
    EXPECT_EQ(column(0), (QStringList{u"Documentos"_s, u"Fotos"_s, u"b.txt"_s}));

    // Stands for the double click on a row. The path changes as soon as the folder is asked for,
    // before the host has answered, so "up" is enabled already.
    sheet->primaryAction(1);
    settle();
    EXPECT_EQ(engine().browsed.back(), "Fotos");
    EXPECT_EQ(session->browsePath(), QStringList{u"Fotos"_s});
    EXPECT_TRUE(sheet->upButton()->isEnabled());
}

// Return in the listing does what a double click on the one selected folder
// does; on files it is left to "Descargar", the sheet's default button.
TEST_F(FileBrowserTest, ReturnOpensTheSelectedFolderAndDownloadsSelectedFiles) {
    open({folder("Fotos"), file("a.txt")});
    sheet->show();
    sheet->table()->setFocus();
    sheet->select({0});
    QTest::keyClick(sheet->table(), Qt::Key_Return);
    settle();
    EXPECT_EQ(session->browsePath(), QStringList{u"Fotos"_s});
    EXPECT_TRUE(engine().downloads.empty());

    // Answers the listing of Fotos that Return has just asked for, replacing the root's rows with
    // two files.
    answer({file("b.txt"), file("c.txt")});
    sheet->select({0, 1});
    settle();
    // Enter on the keypad this time, so both keys are covered. Two files are selected, yet a
    // single request is expected, as one download carries several paths.
    QTest::keyClick(sheet->table(), Qt::Key_Enter);
    settle();
    EXPECT_EQ(engine().downloads.size(), 1U) << "files go to the default button";
    EXPECT_EQ(session->browsePath(), QStringList{u"Fotos"_s});
}

TEST_F(FileBrowserTest, AnotherFolderClearsTheSelectionAndTheSameFolderListedAgainKeepsIt) {
    open({folder("Documentos")});
    sheet->primaryAction(0);
    answer({folder("Fotos"), file("a.txt"), file("b.txt")});
    // Rows 1 and 2 are a.txt and b.txt, below the folder.
    sheet->select({1, 2});
    settle();

    // Refreshed: rows still listed under their name stay selected.
    sheet->refreshButton()->click();
    settle();
    EXPECT_FALSE(sheet->refreshButton()->isEnabled()) << "refresh waits for its answer";
    // b.txt is gone and c.txt has taken its row. Only row 1 stays selected, which shows that the
    // selection follows names: kept by row number, it would have passed to c.txt.
    answer({folder("Fotos"), file("a.txt"), file("c.txt")});
    EXPECT_EQ(sheet->selection(), QSet<int>{1});

    // Another folder: nothing selected.
    sheet->breadcrumbs()->crumbs()[0]->click();
    settle();
    EXPECT_EQ(session->browsePath(), QStringList{});
    // The root has an a.txt too, the name that was selected in Documentos, so a match by name
    // alone would wrongly carry the selection over.
    answer({folder("Documentos"), file("a.txt")});
    EXPECT_TRUE(sheet->selection().isEmpty());

    // The same check on the way up: "x" is selected inside Documentos, and the root then lists a
    // file of that name.
    sheet->primaryAction(0);
    answer({file("x")});
    sheet->select({0});
    sheet->upButton()->click();
    answer({folder("Documentos"), file("x")});
    EXPECT_TRUE(sheet->selection().isEmpty());
}

TEST_F(FileBrowserTest, DownloadsTakeTheSelectedFilesAndLeaveFoldersOut) {
    open({folder("Docs"), folder("Fotos"), file("informe.pdf"), file("notas.txt")});
    EXPECT_FALSE(sheet->downloadButton()->isEnabled());

    sheet->select({0, 1});
    settle();
    EXPECT_FALSE(sheet->downloadButton()->isEnabled()) << "folders only";
    // With nothing to download in the selection there is no menu at all, rather than one with a
    // disabled entry.
    EXPECT_EQ(sheet->contextMenu(0), nullptr);
    sheet->primaryAction(0);
    settle();
    // The one listing is the root's, asked for by `open`.
    EXPECT_EQ(engine().browsed.size(), 1U) << "a double click on two folders opens neither";

    sheet->select({0, 1, 2});
    settle();
    ASSERT_TRUE(sheet->downloadButton()->isEnabled());
    // Row 1 is a folder, but the menu acts on the whole selection, which now holds a file.
    const std::unique_ptr<QMenu> menu = sheet->contextMenu(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), u"Descargar"_s);
    sheet->downloadButton()->click();
    // Both selected folders are dropped, and notas.txt was never selected.
    EXPECT_EQ(lastDownload(), std::vector<std::string>{"informe.pdf"});
}

TEST_F(FileBrowserTest, WhileADownloadRunsFoldersStillOpenButNothingElseDownloads) {
    open({folder("Fotos"), file("a.txt"), file("b.txt")});
    // Starts the download of a.txt. The host never reports its end, so it is still running for the
    // rest of the test.
    sheet->primaryAction(1);
    settle();
    ASSERT_EQ(engine().downloads.size(), 1U);
    ASSERT_TRUE(session->download().has_value());

    sheet->select({2});
    settle();
    EXPECT_FALSE(sheet->downloadButton()->isEnabled());
    // A file still gets its menu during a download, with the entry disabled, unlike a selection of
    // folders, which gets none.
    const std::unique_ptr<QMenu> menu = sheet->contextMenu(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    sheet->primaryAction(2);
    EXPECT_EQ(engine().downloads.size(), 1U);

    // Browsing doesn't wait for the download: the listing is asked for at once.
    sheet->primaryAction(0);
    EXPECT_EQ(engine().browsed.back(), "Fotos");
}

// Four of the six names could lead out of the folder or name nothing: "..", "a/b", the empty one
// and "../secreto". The other two merely look odd, with markup, a line break or an escape
// character, and remain ordinary files.
TEST_F(FileBrowserTest, HostileNamesAreShownAsTheyAreButNeitherOpenedNorDownloaded) {
    open({folder(".."), folder("a/b"), folder(""), file("../secreto"), file("<i>negrita & co\n.txt"),
          file("x\x1b[2J")});
    ASSERT_EQ(sheet->table()->rowCount(), 6);
    const QStringList names = column(0);
    EXPECT_TRUE(names.contains(u".."_s));
    EXPECT_TRUE(names.contains(u"a/b"_s));
    // The line break and, below, the escape character are each shown as U+FFFD; the rest of the
    // name is left as it is.
    EXPECT_TRUE(names.contains(u"<i>negrita & co\uFFFD.txt"_s));
    EXPECT_TRUE(names.contains(u"x\uFFFD[2J"_s));
    for (int row = 0; row < 6; ++row) {
        // The hostile rows are found from the session's items, whose order is the table's, so the
        // test doesn't depend on where sorting puts them.
        const RemoteItem& item = session->browseItems()[row];
        const bool hostile = item.name.isEmpty() || item.name == u".."_s || item.name.contains(u'/');
        if (!hostile) continue;
        sheet->primaryAction(row);
        sheet->select({row});
        settle();
        EXPECT_FALSE(sheet->downloadButton()->isEnabled()) << row;
        EXPECT_EQ(sheet->contextMenu(row), nullptr) << row;
    }
    // Still the opening listing alone: none of the hostile rows reached the engine by double
    // click.
    EXPECT_EQ(engine().browsed.size(), 1U);
    EXPECT_TRUE(engine().downloads.empty());

    // A name that only looks like markup downloads under its own name.
    const int markup = static_cast<int>(names.indexOf(u"<i>negrita & co\uFFFD.txt"_s));
    // The row is looked up by its shown name, but the request must carry the host's own, with the
    // line break instead of U+FFFD; otherwise the host would be asked for a file it doesn't have.
    sheet->primaryAction(markup);
    EXPECT_EQ(lastDownload(), std::vector<std::string>{"<i>negrita & co\n.txt"});
    testing::keepScreenshot(*sheet, u"file-browser-hostile-names"_s);
}

TEST_F(FileBrowserTest, SizesAndDatesAreShownForFilesOnly) {
    const auto yesterday =
        static_cast<std::uint64_t>(QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch());
    // 1,500,000 bytes read as "1,5 MB", so units are decimal and the comma is the Spanish one.
    // 1,600,000,000 seconds fall in September 2020, far enough from New Year for the year to hold
    // in every time zone.
    open({folder("Docs"), file("a.bin", 1'500'000, 0), file("b.bin", 999, 1'600'000'000)});
    EXPECT_EQ(column(1), (QStringList{u"—"_s, u"1,5 MB"_s, u"999 bytes"_s}));
    EXPECT_EQ(column(2)[0], u"—"_s);
    EXPECT_EQ(column(2)[1], u"—"_s);
    EXPECT_TRUE(column(2)[2].contains(u"2020"_s)) << column(2)[2].toStdString();
    // Browsing the current path again asks for a fresh listing, which `answer` needs.
    session->browse(session->browsePath());
    answer({file("c.bin", 1, yesterday)});
    // Either relative wording is accepted for a time one day back.
    EXPECT_TRUE(column(2)[0] == u"ayer"_s || column(2)[0].startsWith(u"hace "_s))
        << column(2)[0].toStdString();
}

TEST_F(FileBrowserTest, TheListingSaysWhenItLoadsFailsOrIsEmpty) {
    open({});
    // The listing's states are found by object name, and checked with isVisibleTo because the
    // sheet itself isn't shown in this test: isVisible would be false for all of them.
    auto* empty = sheet->findChild<QLabel*>(u"empty"_s);
    auto* spinner = sheet->findChild<QWidget*>(u"spinner"_s);
    auto* error = sheet->findChild<QWidget*>(u"error"_s);
    EXPECT_TRUE(empty->isVisibleTo(sheet.get()));
    EXPECT_FALSE(spinner->isVisibleTo(sheet.get()));

    sheet->refreshButton()->click();
    settle();
    EXPECT_TRUE(spinner->isVisibleTo(sheet.get()));
    EXPECT_FALSE(empty->isVisibleTo(sheet.get())) << "an empty table while loading is not an empty folder";
    EXPECT_FALSE(sheet->refreshButton()->isEnabled());

    answer({}, "<i>No se puede leer</i>");
    EXPECT_FALSE(spinner->isVisibleTo(sheet.get()));
    ASSERT_TRUE(error->isVisibleTo(sheet.get()));
    // The host's message appears letter by letter; the plain text format keeps its tags from being
    // rendered.
    EXPECT_EQ(sheet->findChild<QLabel*>(u"errorText"_s)->text(), u"<i>No se puede leer</i>"_s);
    EXPECT_EQ(sheet->findChild<QLabel*>(u"errorText"_s)->textFormat(), Qt::PlainText);
    testing::keepScreenshot(*sheet, u"file-browser-error"_s);
    sheet->findChild<QPushButton*>(u"retry"_s)->click();
    // Three listings: the opening, the refresh and the retry, which asks again for the folder that
    // failed, the root, whose path is empty.
    EXPECT_EQ(engine().browsed.size(), 3U);
    EXPECT_EQ(engine().browsed.back(), "");
}

TEST_F(FileBrowserTest, TheFooterShowsTheDownloadThenItsNoticeThenWhereFilesGo) {
    open({file("a.txt"), file("b.txt")});
    // The footer is a stack with one page at a time, so the test follows its current widget from
    // the info page to the progress, the notice and back.
    QStackedWidget* status = sheet->footerStatus();
    EXPECT_EQ(status->currentWidget()->objectName(), u"info"_s);

    sheet->select({0, 1});
    settle();
    sheet->downloadButton()->click();
    settle();
    auto* progress = qobject_cast<TransferProgressView*>(status->currentWidget());
    ASSERT_NE(progress, nullptr);
    // Reports the second file with 600 of 1200 bytes done; the total is rounded to "1 KB" in the
    // label.
    host([](bindings::ViewerDelegate& engine) { engine.onDownloadProgress("b.txt", 1, 2, 600, 1200); });
    EXPECT_EQ(progress->findChild<QLabel*>(u"bytes"_s)->text(), u"600 bytes de 1 KB"_s);
    testing::keepScreenshot(*sheet, u"file-browser-downloading"_s);

    const std::string folder = filesFolder().toStdString();
    // Both files arrived and there is no error, so the notice counts them and offers to reveal the
    // folder.
    host([&](bindings::ViewerDelegate& engine) { engine.onDownloadFinished(2, 2, folder, std::nullopt); });
    auto* notice = qobject_cast<DownloadNoticeView*>(status->currentWidget());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->findChild<QLabel*>(u"noticeText"_s)->text(),
              u"2 archivos descargados en Descargas › Orvane"_s);
    QPushButton* reveal = notice->findChild<QPushButton*>(u"reveal"_s);
    ASSERT_TRUE(reveal->isVisibleTo(notice));
    testing::keepScreenshot(*sheet, u"file-browser-downloaded"_s);
    // Revealing opens the folder once and also dismisses the notice, which returns the footer to
    // its info page.
    reveal->click();
    settle();
    EXPECT_EQ(openedFolders.size(), 1U);
    EXPECT_EQ(status->currentWidget()->objectName(), u"info"_s);
}

TEST_F(FileBrowserTest, AFailedDownloadShowsItsReasonWithoutReveal) {
    open({file("a.txt")});
    sheet->primaryAction(0);
    host([](bindings::ViewerDelegate& engine) {
        // None of one file arrived and a reason is given: the reason takes the place of the count,
        // and there is nothing to reveal.
        engine.onDownloadFinished(0, 1, "/tmp", std::string("Descarga cancelada"));
    });
    auto* notice = qobject_cast<DownloadNoticeView*>(sheet->footerStatus()->currentWidget());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->findChild<QLabel*>(u"noticeText"_s)->text(), u"Descarga cancelada"_s);
    EXPECT_EQ(notice->findChild<QLabel*>(u"noticeIcon"_s)->property("symbol"),
              u"exclamationmark.triangle.fill"_s);
    EXPECT_FALSE(notice->findChild<QPushButton*>(u"reveal"_s)->isVisibleTo(notice));
}

// The longest notices of the program's own, a refusal for room alone and
// after some files, show whole in the footer of a sheet at its first size,
// in either language: each widget from the text up to the sheet lies within
// the one that holds it, and the text has the height its lines need.
TEST_F(FileBrowserTest, ARefusalForRoomShowsWholeInTheFooter) {
    open({file("a.iso"), file("b.iso"), file("c.iso")});
    // `received` is how many of the three files arrived before the refusal: 0 gives the refusal
    // alone, 2 the longer notice that tells of the files as well.
    const struct {
        const char* name;
        const char* language;
        std::uint32_t received;
    } rows[] = {{"es", "es", 0}, {"en", "en", 0}, {"es-after-two", "es", 2}, {"en-after-two", "en", 2}};
    // Kept to be put back after the loop, since the variable belongs to the whole process and
    // later tests expect their own language.
    const QByteArray language = qgetenv("LANGUAGE");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qputenv("LANGUAGE", row.language);
        // A new sheet for each row, so that its texts are made in the row's language and its size
        // is the first one again.
        sheet = std::make_unique<FileBrowserSheet>(*session);
        sheet->select({0, 1, 2});
        settle();
        sheet->downloadButton()->click();
        settle();
        host([&](bindings::ViewerDelegate& engine) {
            // The reason ends in a bare count of bytes, which the notice turns into a size in the
            // language's format: 217100000 becomes "217,1 MB" in Spanish and "217.1 MB" in
            // English.
            engine.onDownloadFinished(row.received, 3, "/tmp",
                                      std::string("No queda espacio en el disco de este equipo: 217100000"));
        });
        auto* notice = qobject_cast<DownloadNoticeView*>(sheet->footerStatus()->currentWidget());
        ASSERT_NE(notice, nullptr);
        testing::keepScreenshot(*sheet, u"file-browser-room-refusal-"_s + QString::fromUtf8(row.name));
        // The measurements below count only at the first size; a sheet that had grown to make room
        // for the notice would pass them without proving anything.
        ASSERT_EQ(sheet->size(), FileBrowserSheet::kDefaultSize);

        const QLabel* text = notice->findChild<QLabel*>(u"noticeText"_s);
        ASSERT_TRUE(text->text().contains(row.language == std::string("es") ? u"217,1 MB"_s : u"217.1 MB"_s))
            << text->text().toStdString();
        // A label squeezed below the height its wrapped lines need at this width would cut the
        // text.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
        // Climbs from the text and stops at the sheet, comparing each widget's geometry with its
        // parent's rect, as both are in the parent's coordinates. Checking every level matters
        // because any holder on the way can clip what lies inside it.
        for (const QWidget* part = text; part != sheet.get(); part = part->parentWidget()) {
            EXPECT_TRUE(part->parentWidget()->rect().contains(part->geometry()))
                << part->metaObject()->className() << " " << part->objectName().toStdString() << " at "
                << part->geometry().top() << "-" << part->geometry().bottom() << " in a "
                << part->parentWidget()->height() << " px high "
                << part->parentWidget()->metaObject()->className();
        }
    }
    qputenv("LANGUAGE", language);
}

TEST_F(FileBrowserTest, ClosingTellsTheSessionAndCancelsNothing) {
    open({file("a.txt")});
    // Leaves a download running, so that closing has something it could cancel.
    sheet->primaryAction(0);
    ASSERT_TRUE(session->showFileBrowser());
    sheet->show();
    sheet->closeButton()->click();
    EXPECT_FALSE(session->showFileBrowser());
    EXPECT_TRUE(session->download().has_value());

    // Escape closes it as well.
    session->openFileBrowser();
    ASSERT_TRUE(session->showFileBrowser());
    sheet->show();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(session->showFileBrowser());
    EXPECT_TRUE(session->download().has_value());
}

// The size and date columns open at their ideal widths and keep between
// their limits however they are dragged.
TEST_F(FileBrowserTest, SizeAndDateColumnsStayWithinTheirWidths) {
    open({file("a.txt")});
    QHeaderView* columns = sheet->table()->horizontalHeader();
    EXPECT_EQ(columns->sectionSize(1), 90);
    EXPECT_EQ(columns->sectionSize(2), 170);
    const struct {
        int column;
        int dragged;
        int kept;
    } drags[] = {{1, 300, 120}, {1, 10, 70}, {1, 100, 100}, {2, 400, 220}, {2, 80, 120}, {2, 200, 200}};
    for (const auto& drag : drags) {
        columns->resizeSection(drag.column, drag.dragged);
        EXPECT_EQ(columns->sectionSize(drag.column), drag.kept)
            << "column " << drag.column << " dragged to " << drag.dragged;
    }
}

// A window-modal sheet left open over a lost connection would block the
// reconnect overlay: the session's teardown closes it.
TEST_F(FileBrowserTest, TheSheetClosesWhenTheConnectionIsLost) {
    open({file("a.txt")});
    // Opened with `open` rather than `show`, which makes the dialog window-modal, the case that
    // would block the overlay.
    sheet->open();
    ASSERT_TRUE(sheet->isVisible());
    engine().lost = true;
    host([](bindings::ViewerDelegate& engine) { engine.onClosed("se perdió la conexión"); });
    // The session's flag and the sheet are checked apart: the flag has to fall, and the sheet has
    // to follow it without a click.
    EXPECT_FALSE(session->showFileBrowser());
    EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace ov::app
