// The host's shared folder seen from a session: listings, downloads into
// the files folder, names from the host that would lead elsewhere; and
// files sent to the host.
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {
namespace {

using Engine = bindings::ViewerDelegate;

QStringList names(const QList<RemoteItem>& items) {
    QStringList listed;
    for (const RemoteItem& item : items) listed << item.name;
    return listed;
}

// Begins each test with a connected session that already knows the host shares a folder. That
// takes three steps in order: the viewer's answers are set up, the session connects, and one probe
// interval passes so that it asks for them.
class Files : public SessionRig {
protected:
    void SetUp() override {
        SessionRig::SetUp();
        // Set before the session is made, so that its viewer already has these answers when the
        // probe asks.
        prepareViewer = [](FakeViewer& viewer) {
            viewer.browsable = true;
            viewer.rootName = "recepcion";
        };
        makeSession();
        startConnected();
        advance(ViewerSession::probeInterval);
        ASSERT_TRUE(session->canBrowse());
    }

    // Answers the listing asked for last.
    void answer(std::vector<bindings::RemoteEntry> entries, std::optional<std::string> error = std::nullopt) {
        // Relies on FakeViewer giving each listing its position as id. At least one listing must
        // have been asked for: with none, the subtraction wraps round to an id that no request
        // has.
        const auto request = static_cast<std::uint32_t>(engine().browsed.size() - 1);
        report([&](Engine& engine) { engine.onDirListing(request, "", entries, error); });
    }
};

// Uses the plain rig because the Files fixture always offers a folder. Here the viewer keeps its
// default of sharing none, and the request to open the browser must not reach the engine.
TEST_F(SessionRig, TheBrowserOpensOnlyOnAHostThatSharesAFolder) {
    makeSession();
    startConnected();
    session->openFileBrowser();
    EXPECT_FALSE(session->showFileBrowser());
    EXPECT_TRUE(engine().browsed.empty());
}

TEST_F(Files, FoldersAreAskedForByTheirPathBelowTheSharedFolder) {
    session->openFileBrowser();
    EXPECT_TRUE(session->showFileBrowser());
    EXPECT_TRUE(session->browseLoading());
    session->browse({QStringLiteral("A"), QStringLiteral("B c")});
    // From "A/B c" the first step up asks for "A", the second for the root, written as an empty
    // path. The third is already at the root and asks for nothing, so five calls leave four
    // listings.
    session->browseUp();
    session->browseUp();
    session->browseUp();
    EXPECT_EQ(engine().browsed, (std::vector<std::string>{"", "A/B c", "A", ""}));
    EXPECT_TRUE(session->browsePath().isEmpty());
}

TEST_F(Files, AListingIsShownFoldersFirstInNaturalOrder) {
    session->openFileBrowser();
    // The fields are name, folder or not, size, and time of change in seconds since 1970. Plain
    // text order would put archivo10 before archivo9, because 1 comes before 9. Natural order
    // compares the numbers 9 and 10.
    answer({{"zeta.txt", false, 10, 0},
            {"Alpha", true, 0, 1},
            {"beta", true, 0, 0},
            {"archivo10.pdf", false, 5, 0},
            {"archivo9.pdf", false, 5, 0}});
    EXPECT_FALSE(session->browseLoading());
    EXPECT_FALSE(session->browseError());
    EXPECT_EQ(names(session->browseItems()),
              (QStringList{"Alpha", "beta", "archivo9.pdf", "archivo10.pdf", "zeta.txt"}));
    // Alpha's time of 1 is one second into 1970. The 0 of beta means that the host gave no time,
    // so it has to stay empty and not be shown as 1970.
    EXPECT_EQ(session->browseItems()[0].modified, QDateTime::fromSecsSinceEpoch(1, QTimeZone::utc()));
    EXPECT_FALSE(session->browseItems()[1].modified);
}

TEST_F(Files, OnlyTheAnswerToTheLatestListingIsShown) {
    session->browse({QStringLiteral("primera")});
    session->browse({QStringLiteral("segunda")});
    // The answers come in the wrong order on purpose: request 1, for "segunda", first and then
    // request 0. The late answer has to be dropped by its id, or it would replace the files of the
    // folder being shown.
    report([](Engine& engine) { engine.onDirListing(1, "segunda", {{"b.txt", false, 1, 0}}, std::nullopt); });
    report([](Engine& engine) { engine.onDirListing(0, "primera", {{"a.txt", false, 1, 0}}, std::nullopt); });
    EXPECT_EQ(names(session->browseItems()), QStringList{"b.txt"});
    EXPECT_EQ(session->browsePath(), QStringList{"segunda"});
}

TEST_F(Files, AFailedListingShowsItsErrorAndEndsLoading) {
    session->openFileBrowser();
    answer({}, "No se ha podido abrir la carpeta");
    EXPECT_FALSE(session->browseLoading());
    EXPECT_EQ(session->browseError(),
              std::optional<QString>(QStringLiteral("No se ha podido abrir la carpeta")));
    EXPECT_TRUE(session->browseItems().isEmpty());
}

TEST_F(Files, NamesThatWouldLeadElsewhereAreNeitherOpenedNorDownloaded) {
    session->browse({QStringLiteral("Facturas")});
    // The parent folder, an empty name, the same folder, a name with a separator and one with a
    // null character. The last list pairs a good name with a bad one: the whole list is refused,
    // not just the bad name.
    const QStringList hostile[] = {{".."}, {""}, {"."}, {"a/b"}, {QString(QChar(u'\0'))}, {"ok", ".."}};
    for (const QStringList& names : hostile) {
        SCOPED_TRACE(names.join(u'|').toStdString());
        session->browse(names);
        session->downloadFiles(names);
    }
    EXPECT_EQ(engine().browsed, std::vector<std::string>{"Facturas"});
    EXPECT_EQ(session->browsePath(), QStringList{"Facturas"});
    EXPECT_TRUE(engine().downloads.empty());
    EXPECT_FALSE(session->download());
    // The refusal comes before the files folder is made, so it leaves no trace on the disk either.
    EXPECT_FALSE(QFileInfo::exists(filesFolder()));
}

TEST_F(Files, ADownloadGoesIntoTheFilesFolderAndShowsItsProgressAtOnce) {
    session->browse({QStringLiteral("Facturas")});
    session->downloadFiles({QStringLiteral("Informe.pdf")});
    ASSERT_EQ(engine().downloads.size(), 1u);
    // The engine gets the path from the root of the shared folder, so the name is joined to the
    // folder being browsed. The destination is a local path and does not repeat "Facturas".
    EXPECT_EQ(engine().downloads[0].paths, std::vector<std::string>{"Facturas/Informe.pdf"});
    EXPECT_EQ(QString::fromStdString(engine().downloads[0].folder), filesFolder());
    EXPECT_TRUE(QFileInfo(filesFolder()).isDir());
    EXPECT_EQ(session->download(), std::optional<FileTransfer>(FileTransfer{"Informe.pdf", 0, 1, 0, 0}));

    // A second download is dropped while one runs, not queued, and the progress still belongs to
    // the first.
    session->downloadFiles({QStringLiteral("Otro.pdf")});
    EXPECT_EQ(engine().downloads.size(), 1u) << "one download at a time";
    EXPECT_EQ(session->download(), std::optional<FileTransfer>(FileTransfer{"Informe.pdf", 0, 1, 0, 0}));
}

TEST_F(Files, ARefusedDownloadShowsTheEnginesTextAndRunsNothing) {
    // FakeViewer throws this from download(). The session has to catch it, take back the progress
    // it may have shown, and use the engine's text as the notice.
    engine().transferError = bindings::CoreError::invalidArgument("Demasiados archivos");
    session->downloadFiles({QStringLiteral("a.txt")});
    EXPECT_FALSE(session->download());
    EXPECT_EQ(session->downloadNotice(),
              std::optional<DownloadNotice>(DownloadNotice{QStringLiteral("Demasiados archivos"), true,
                                                           QUrl::fromLocalFile(filesFolder() + u'/')}));
}

TEST_F(Files, ADownloadIntoAFolderThatCannotBeMadeSaysSo) {
    // A plain file takes the name of the folder above the files folder, so the path below it
    // cannot be made.
    QFile blocker(scratch.filePath(QStringLiteral("Descargas")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray language = qgetenv("LANGUAGE");
    const std::pair<QByteArray, QString> cases[] = {
        {"es", QStringLiteral("No se ha podido crear la carpeta de descargas")},
        {"en", QStringLiteral("Could not create the downloads folder")},
    };
    for (const auto& [preference, text] : cases) {
        qputenv("LANGUAGE", preference);
        session->downloadFiles({QStringLiteral("a.txt")});
        EXPECT_TRUE(engine().downloads.empty());
        ASSERT_TRUE(session->downloadNotice());
        EXPECT_TRUE(session->downloadNotice()->failed);
        EXPECT_EQ(session->downloadNotice()->text, text);
    }
    qputenv("LANGUAGE", language);
}

TEST_F(Files, ARefusalForRoomSaysHowMuchRoomIsNeededAndThatOrvaneKeepsSomeFree) {
    // The engine's refusal is a fixed sentence, a colon and the bytes needed. The notice shows
    // them in millions: 105906176 becomes 105.9 MB and 67108864 becomes 67.1 MB, with a comma in
    // Spanish. Without a number the text just says that the disk is full. A number after a colon
    // is not enough: the last row has another sentence before it and is shown as it came.
    struct Row {
        const char* what;
        const char* language;
        bool download;
        std::string error;
        QString shown;
    };
    // 37 MiB and the 64 MiB kept free; an empty file on a 60 MiB disk.
    const Row rows[] = {
        {"a download, in Spanish", "es", true, "No queda espacio en el disco de este equipo: 105906176",
         QStringLiteral("No hay espacio suficiente en el disco de este equipo: hacen falta 105,9 MB libres "
                        "para guardarlo (Orvane siempre deja algo de espacio libre)")},
        {"a download, in English", "en", true, "No queda espacio en el disco de este equipo: 105906176",
         QStringLiteral("There is not enough space on this computer's disk: 105.9 MB must be free to save it "
                        "(Orvane always leaves some space free)")},
        {"an upload, in Spanish", "es", false, "No queda espacio en el disco del otro equipo: 67108864",
         QStringLiteral("No hay espacio suficiente en el disco del otro equipo: hacen falta 67,1 MB libres "
                        "para guardarlo (Orvane siempre deja algo de espacio libre)")},
        {"an upload, in English", "en", false, "No queda espacio en el disco del otro equipo: 67108864",
         QStringLiteral(
             "There is not enough space on the other computer's disk: 67.1 MB must be free to save "
             "it (Orvane always leaves some space free)")},
        {"a full disk with no room told", "en", true, "No queda espacio en el disco de este equipo",
         QStringLiteral("This computer's disk is full")},
        {"the host's own words ending in a number", "es", false, "El otro equipo dice: 42",
         QStringLiteral("El otro equipo dice: 42")},
    };
    const QByteArray language = qgetenv("LANGUAGE");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        qputenv("LANGUAGE", row.language);
        if (row.download) {
            // With 0 of 1 received, the notice is the explanation alone, without the "0 of 1"
            // count that a partial download would put first.
            report([&](Engine& engine) { engine.onDownloadFinished(0, 1, "/tmp", row.error); });
            ASSERT_TRUE(session->downloadNotice());
            EXPECT_EQ(session->downloadNotice()->text, row.shown);
        } else {
            report([&](Engine& engine) { engine.onFilesFinished(0, 1, row.error); });
            ASSERT_TRUE(session->fileNotice());
            EXPECT_EQ(session->fileNotice()->text, row.shown);
        }
    }
    qputenv("LANGUAGE", language);
}

// The first notice would end at 12 s. The second arrives at 10 s and has to last until 22 s, so
// the check at 21.999 s fails if the first one's timer still acts.
TEST_F(Files, ANewerDownloadNoticeLivesItsOwnTwelveSeconds) {
    report([](Engine& engine) { engine.onDownloadFinished(1, 1, "/tmp", std::nullopt); });
    advance(10s);
    report([](Engine& engine) { engine.onDownloadFinished(0, 1, "/tmp", "Descarga cancelada"); });
    advance(12s - 1ms);
    EXPECT_EQ(session->downloadNotice()->text, QStringLiteral("Descarga cancelada"));
    advance(1ms);
    EXPECT_FALSE(session->downloadNotice());
}

TEST_F(Files, RevealingOpensOnlyAFolderInsideTheFilesFolder) {
    ASSERT_TRUE(QDir().mkpath(filesFolder() + QStringLiteral("/lote")));
    struct Case {
        std::optional<QString> reported;
        QString opened;
    };
    // The third path begins with the files folder but climbs out of it, so comparing the beginning
    // of the text would accept it. It and the path outside fall back to the files folder itself.
    // The row without a report goes first, before any download has left a folder behind.
    const Case cases[] = {
        {std::nullopt, filesFolder()},
        {filesFolder() + QStringLiteral("/lote"), filesFolder() + QStringLiteral("/lote")},
        {filesFolder() + QStringLiteral("/../.."), filesFolder()},
        {QStringLiteral("/etc"), filesFolder()},
    };
    for (const Case& c : cases) {
        if (c.reported) {
            report([&](Engine& engine) {
                engine.onDownloadFinished(1, 1, c.reported->toStdString(), std::nullopt);
            });
        }
        openedFolders.clear();
        session->revealDownloads();
        EXPECT_EQ(openedFolders, std::vector<QString>{c.opened}) << c.reported.value_or("").toStdString();
        // Once the folder has opened the notice has done its work and goes, without waiting for
        // its twelve seconds.
        EXPECT_FALSE(session->downloadNotice());
    }
}

// A desktop with no file manager: the notice stays, failed, and says where
// the folder is, so that the user can look for it.
TEST_F(Files, RevealingWithNothingToOpenFoldersSaysWhereTheFolderIs) {
    // Makes the rig's opener fail. openedFolders still records the attempt, so the test can tell a
    // failed opening from one that was not tried.
    folderOpens = false;
    report(
        [&](Engine& engine) { engine.onDownloadFinished(2, 2, filesFolder().toStdString(), std::nullopt); });
    session->revealDownloads();
    EXPECT_EQ(openedFolders, std::vector<QString>{filesFolder()});
    EXPECT_EQ(session->downloadNotice(),
              std::optional<DownloadNotice>(
                  DownloadNotice{QStringLiteral("No se ha podido abrir la carpeta. Está en ") + filesFolder(),
                                 true, QUrl::fromLocalFile(filesFolder() + u'/')}));
}

// The file manager answers after a newer download ended: its answer, opened
// or not, is about the older notice and leaves the newer one as it is.
TEST_F(Files, ALateAnswerOfTheFileManagerLeavesANewerNoticeAlone) {
    // The rig holds the opener's answer back until folderAnswer is triggered, which leaves room
    // for another download to end in between.
    folderAnswersLater = true;
    for (const bool opens : {true, false}) {
        folderOpens = opens;
        report([&](Engine& engine) {
            engine.onDownloadFinished(1, 1, filesFolder().toStdString(), std::nullopt);
        });
        session->revealDownloads();
        report([&](Engine& engine) { engine.onDownloadFinished(0, 1, "/tmp", "Descarga cancelada"); });
        const std::optional<DownloadNotice> newer = session->downloadNotice();
        ASSERT_TRUE(newer);
        // The count is taken before the trigger and must grow by one. Without that wait the
        // comparison could run before the answer arrived and pass without testing anything.
        const int answered = folderAnswers;
        folderAnswer.trigger();
        ASSERT_TRUE(waitUntil([&] { return folderAnswers == answered + 1; }));
        EXPECT_EQ(session->downloadNotice(), newer) << "opens: " << opens;
    }
}

TEST_F(Files, DroppedFilesGoToTheHostAsOneBatchWithProgressAtOnce) {
    // The session turns the URLs into local paths and passes them on together, in the order of the
    // drop. The progress carries the name of the first file and the count of both.
    session->sendFiles({QUrl::fromLocalFile("/datos/a.txt"), QUrl::fromLocalFile("/datos/b.txt")});
    EXPECT_EQ(engine().sentBatches,
              (std::vector<std::vector<std::string>>{{"/datos/a.txt", "/datos/b.txt"}}));
    EXPECT_EQ(session->fileTransfer(), std::optional<FileTransfer>(FileTransfer{"a.txt", 0, 2, 0, 0}));

    // A running upload does not block another, unlike a download. The progress stays with the
    // first batch, because the engine has not reported on the second.
    session->sendFiles({QUrl::fromLocalFile("/datos/c.txt")});
    EXPECT_EQ(engine().sentBatches.size(), 2u) << "a drop while a batch runs goes to the engine too";
    EXPECT_EQ(session->fileTransfer(), std::optional<FileTransfer>(FileTransfer{"a.txt", 0, 2, 0, 0}));
    EXPECT_FALSE(session->fileNotice());
}

TEST_F(Files, ARefusedBatchShowsAFailedNoticeForEightSeconds) {
    engine().transferError = bindings::CoreError::invalidArgument("No se pueden enviar carpetas");
    session->sendFiles({QUrl::fromLocalFile("/datos")});
    EXPECT_FALSE(session->fileTransfer());
    EXPECT_EQ(session->fileNotice(),
              std::optional<FileNotice>(FileNotice{QStringLiteral("No se pueden enviar carpetas"), true}));
    advance(8s - 1ms);
    EXPECT_TRUE(session->fileNotice());
    advance(1ms);
    EXPECT_FALSE(session->fileNotice());
}

TEST_F(Files, NothingMovesWhileTheSessionIsNotConnected) {
    // Makes the close below a lost connection, so the session goes to reconnecting. The calls are
    // tried in that state and once more after close().
    engine().lost = true;
    report([](Engine& engine) { engine.onClosed("se perdió la conexión"); });
    ASSERT_TRUE(session->state().isConnecting());
    session->sendFiles({QUrl::fromLocalFile("/datos/a.txt")});
    session->downloadFiles({QStringLiteral("a.txt")});
    session->close();
    session->sendFiles({QUrl::fromLocalFile("/datos/a.txt")});
    session->downloadFiles({QStringLiteral("a.txt")});
    // Checks all the viewers of the rig and not just the newest, since a session that reconnects
    // can go through several.
    for (const auto& viewer : viewers) {
        EXPECT_TRUE(viewer->sentBatches.empty());
        EXPECT_TRUE(viewer->downloads.empty());
    }
    EXPECT_FALSE(session->fileTransfer());
    EXPECT_FALSE(session->download());
    EXPECT_FALSE(session->fileNotice());
}

TEST_F(SessionRig, TheDemoListsCannedFoldersAndDownloadsWithoutAnEngine) {
    makeSession(services(ViewerDemo{true, false, {}}));
    session->startDemo();
    session->openFileBrowser();
    EXPECT_FALSE(session->browseLoading());
    const QList<RemoteItem> top = session->browseItems();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_TRUE(top.first().dir);
    // The canned items must already be in the order used for real listings, so sorting them again
    // changes nothing.
    EXPECT_EQ(top, inListingOrder(top));
    session->browse({top.first().name});
    EXPECT_FALSE(session->browseItems().isEmpty());

    session->downloadFiles({QStringLiteral("a"), QStringLiteral("b")});
    // The demo shows a fixed picture of a transfer, 18.4 of 42 million bytes, with the first name
    // and the count taken from the call. The names do not have to exist in the canned folders.
    EXPECT_EQ(session->download(),
              std::optional<FileTransfer>(FileTransfer{"a", 0, 2, 18'400'000, 42'000'000}));
    EXPECT_TRUE(viewers.empty());
    // There is no engine whose report would end the download, so the session has to clear it
    // within this call.
    session->cancelDownload();
    EXPECT_FALSE(session->download()) << "a cancelled demo download goes at once";
}

}  // namespace
}  // namespace ov::app::testing
