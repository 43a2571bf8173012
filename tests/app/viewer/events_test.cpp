// How each report of the engine changes a session: every case, and every
// notice text in its singular and plural forms.
#include <QClipboard>
#include <QGuiApplication>

#include "tests/app/viewer/session_rig.hpp"
#include "tests/support/isolated_name.hpp"

namespace ov::app::testing {
namespace {

using namespace Qt::StringLiterals;
using ov::testing::isolated;
using State = ViewerSession::State;
using Engine = bindings::ViewerDelegate;

// Each test begins with a connected session and plays the engine's part through report(), which
// calls the session's delegate. The effect can be checked as soon as report() returns. Tests that
// need another starting point make a second session, which replaces this one.
class Events : public SessionRig {
protected:
    void SetUp() override {
        SessionRig::SetUp();
        makeSession();
        startConnected();
    }
};

TEST_F(Events, StatusTextsShowOnlyWhileConnecting) {
    // The fixture's session is already connected and would ignore status texts, so this test
    // begins again with one that is still connecting.
    makeSession();
    start();
    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::stateChanged, [&] { ++changes; });
    report([](Engine& engine) { engine.onStatus("Buscando el otro equipo…"); });
    EXPECT_EQ(session->state(), State::connecting(QStringLiteral("Buscando el otro equipo…")));
    report([](Engine& engine) { engine.onStatus("Buscando el otro equipo…"); });
    EXPECT_EQ(changes, 1) << "an equal state notifies no one";
    report([](Engine& engine) { engine.onConnected(false, "654 321"); });
    // A status that arrives after the connection must not take the session back to connecting. The
    // state and the security code from onConnected() both stay.
    report([](Engine& engine) { engine.onStatus("Conectando por el servidor…"); });
    EXPECT_EQ(session->state(), State::connected(false));
    EXPECT_EQ(session->securityCode(), std::optional<QString>(QStringLiteral("654 321")));
}

TEST_F(Events, ASecondConnectedReportWithTheSameFlagKeepsOneState) {
    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::stateChanged, [&] { ++changes; });
    // startConnected() left the session connected with the same flag, so this state equals the
    // current one and no signal goes out. The flag is part of the state, which is why false below
    // does change it.
    report([](Engine& engine) { engine.onConnected(true, "123 456"); });
    EXPECT_EQ(changes, 0);
    report([](Engine& engine) { engine.onConnected(false, "123 456"); });
    EXPECT_EQ(session->state(), State::connected(false));
}

TEST_F(Events, RoundTripDisplaysAndControlAreTakenAsReported) {
    report([](Engine& engine) { engine.onRtt(12.5); });
    EXPECT_EQ(session->rttMs(), 12.5);

    const std::vector<bindings::DisplayInfo> two{{1, "Principal", 2560, 1440}, {7, "Lateral", 1920, 1080}};
    report([&](Engine& engine) { engine.onDisplays(two, 7); });
    EXPECT_EQ(session->displays(), two);
    EXPECT_EQ(session->displayID(), 7u);
    // Display 7 comes back with a smaller size and display 1 is gone, so the new list has to
    // replace the old one whole. Merging by id, or keeping a known entry, would fail here.
    const std::vector<bindings::DisplayInfo> one{{7, "Lateral", 1280, 720}};
    report([&](Engine& engine) { engine.onDisplays(one, 7); });
    EXPECT_EQ(session->displays(), one);

    report([](Engine& engine) { engine.onControlAllowed(true); });
    EXPECT_TRUE(session->controlAllowed());
    report([](Engine& engine) { engine.onControlAllowed(false); });
    EXPECT_FALSE(session->controlAllowed());
}

// A host may send lists faster than the window applies them: only the
// newest waits for the main thread.
TEST_F(Events, DisplayListsThatArriveBeforeTheMainThreadRunsAreAppliedOnceTheNewest) {
    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::displaysChanged, [&] { ++changes; });
    std::vector<std::vector<bindings::DisplayInfo>> lists;
    for (std::uint32_t n = 1; n <= 5; ++n) {
        lists.push_back({{1, "Principal", 2560, 1440}, {1 + n, "Lateral " + std::to_string(n), 1920, 1080}});
    }
    // All five calls are made inside one report, with no turn of the main thread between them. The
    // four older lists are overwritten while they wait, so one change is signalled, with the fifth
    // list. Its last display has id 1 + 5 = 6, the one expected as selected.
    report([&](Engine& engine) {
        for (const auto& list : lists) engine.onDisplays(list, list.back().id);
    });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session->displays(), lists.back());
    EXPECT_EQ(session->displayID(), 6u);

    // A list after that one waits again, and is applied.
    report([&](Engine& engine) { engine.onDisplays(lists.front(), 1); });
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(session->displays(), lists.front());
    EXPECT_EQ(session->displayID(), 1u);
}

TEST_F(Events, ALongNameOrReasonFromTheHostIsCut) {
    // Both texts come from the other computer, so their length is limited before they are shown:
    // 1000 letters of a display name become 120, and 5000 of a reason become 500. The ellipsis
    // counts within the 500, leaving room for 499 letters of the reason.
    const std::string longName(1000, 'p');
    report([&](Engine& engine) { engine.onDisplays({{1, longName, 100, 100}}, 1); });
    ASSERT_EQ(session->displays().size(), 1u);
    EXPECT_EQ(QString::fromStdString(session->displays()[0].name).size(), 120);
    // This goes last because it closes the session.
    report([&](Engine& engine) { engine.onClosed(std::string(5000, 'r')); });
    EXPECT_EQ(session->state().text().size(), 500);
    EXPECT_TRUE(session->state().text().endsWith(QChar(0x2026)));
}

TEST_F(Events, ClipboardTextFromTheHostIsAppliedOnlyWhileSharing) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Sharing has not been touched yet, so this also shows that it is on from the start.
    report([](Engine& engine) { engine.onClipboard("texto del anfitrión"); });
    EXPECT_EQ(clipboard->text(), QStringLiteral("texto del anfitrión"));
    session->setShareClipboard(false);
    report([](Engine& engine) { engine.onClipboard("no debe llegar"); });
    // With sharing off the clipboard keeps the earlier text: the new one is neither applied nor
    // does it clear what was there.
    EXPECT_EQ(clipboard->text(), QStringLiteral("texto del anfitrión"));
}

// One row of the table below: the arguments of onFilesFinished(), then the notice they must
// produce.
struct UploadEnd {
    std::uint32_t sent;
    std::uint32_t count;
    std::optional<std::string> error;
    const char* text;
    bool failed;
};

TEST_F(Events, TheEndOfAnUploadShowsItsNotice) {
    // The rows cover each choice of text. Without an error, a count of 1 takes the singular form
    // and other counts, 0 included, the form with a number. With an error, files already sent are
    // told first, as in 2 of 5, and with none sent the error stands alone.
    const UploadEnd cases[] = {
        {1, 1, std::nullopt, "Enviado a Descargas › Orvane del otro equipo", false},
        {3, 3, std::nullopt, "3 archivos enviados a Descargas › Orvane del otro equipo", false},
        {0, 0, std::nullopt, "0 archivos enviados a Descargas › Orvane del otro equipo", false},
        {2, 5, "El otro equipo no tiene espacio", "2 de 5 archivos enviados. El otro equipo no tiene espacio",
         true},
        {0, 4, "Envío cancelado", "Envío cancelado", true},
    };
    for (const UploadEnd& end : cases) {
        SCOPED_TRACE(end.text);
        // Each round first puts a progress in place, so that the check after the end proves it was
        // cleared and not merely absent.
        report([](Engine& engine) { engine.onFilesProgress("a.txt", 0, 2, 10, 100); });
        EXPECT_EQ(session->fileTransfer(), std::optional<FileTransfer>(FileTransfer{"a.txt", 0, 2, 10, 100}));
        report([&](Engine& engine) { engine.onFilesFinished(end.sent, end.count, end.error); });
        EXPECT_FALSE(session->fileTransfer());
        EXPECT_EQ(session->fileNotice(),
                  std::optional<FileNotice>(FileNotice{QString::fromUtf8(end.text), end.failed}));
    }
}

// On a clock that starts with the first notice, that one would end at 5 s. The failed one arrives
// at 3 s and ends at 11 s. The checks fall at 5.001 s, 10.999 s and 11 s, so a timer left over
// from the first notice would be caught by the first of them.
TEST_F(Events, AFileNoticeLastsFiveSecondsOrEightWhenFailedAndANewerOneReplacesIt) {
    report([](Engine& engine) { engine.onFilesFinished(1, 1, std::nullopt); });
    advance(3s);
    report([](Engine& engine) { engine.onFilesFinished(0, 1, "Envío cancelado"); });
    advance(2s + 1ms);
    EXPECT_TRUE(session->fileNotice()) << "the first notice's time does not end the second";
    advance(6s - 2ms);
    EXPECT_TRUE(session->fileNotice());
    advance(1ms);
    EXPECT_FALSE(session->fileNotice());

    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::fileNoticeChanged, [&] { ++changes; });
    report([](Engine& engine) { engine.onFilesFinished(1, 1, std::nullopt); });
    // Unlike an equal state, an equal notice is signalled again, because it tells of another batch
    // that ended. The five seconds below are counted from this second report.
    report([](Engine& engine) { engine.onFilesFinished(1, 1, std::nullopt); });
    EXPECT_EQ(changes, 2) << "the same notice shown again is news";
    advance(5s);
    EXPECT_FALSE(session->fileNotice());
}

TEST_F(Events, NoticesSpeakEnglishToAnEnglishUser) {
    // The language is read when a report is turned into a notice, so it has to be set before the
    // reports.
    qputenv("LANGUAGE", "en");
    report([](Engine& engine) { engine.onFilesFinished(3, 3, std::nullopt); });
    report([](Engine& engine) { engine.onDownloadFinished(2, 4, "/tmp/Orvane", "Disk full"); });
    // Spanish is set again before the checks, so that a failed ASSERT cannot leave the following
    // tests in English. The notices already hold their finished text and do not change.
    qputenv("LANGUAGE", "es");
    EXPECT_EQ(session->fileNotice(), std::optional<FileNotice>(FileNotice{
                                         "3 files sent to Downloads › Orvane on the other computer", false}));
    ASSERT_TRUE(session->downloadNotice());
    EXPECT_EQ(session->downloadNotice()->text, QStringLiteral("2 of 4 files downloaded. Disk full"));
}

// One row of the download table. progressName is the file named by a progress report before the
// end, or empty when the end comes with no progress at all.
struct DownloadEnd {
    std::optional<std::string> progressName;
    std::uint32_t received;
    std::uint32_t count;
    std::optional<std::string> error;
    const char* text;
    bool failed;
};

TEST_F(Events, TheEndOfADownloadShowsItsNoticeWithItsFolder) {
    // The name appears in the notice when one file was asked for, it arrived, and a progress
    // report named it. The second row has the same counts as the first but no progress, so it also
    // shows that the name from the first row is not carried over to the next download.
    const DownloadEnd cases[] = {
        {"Informe.pdf", 1, 1, std::nullopt, "«\u2068Informe.pdf\u2069» descargado en Descargas › Orvane",
         false},
        {std::nullopt, 1, 1, std::nullopt, "1 archivos descargados en Descargas › Orvane", false},
        {std::nullopt, 0, 1, std::nullopt, "0 archivos descargados en Descargas › Orvane", false},
        {"b.txt", 3, 3, std::nullopt, "3 archivos descargados en Descargas › Orvane", false},
        {"b.txt", 2, 4, "No queda espacio", "2 de 4 archivos descargados. No queda espacio", true},
        {std::nullopt, 0, 4, "Descarga cancelada", "Descarga cancelada", true},
    };
    for (const DownloadEnd& end : cases) {
        SCOPED_TRACE(end.text);
        if (end.progressName) {
            report([&](Engine& engine) { engine.onDownloadProgress(*end.progressName, 0, end.count, 5, 9); });
            EXPECT_EQ(session->download(),
                      std::optional<FileTransfer>(
                          FileTransfer{QString::fromStdString(*end.progressName), 0, end.count, 5, 9}));
        }
        report([&](Engine& engine) {
            engine.onDownloadFinished(end.received, end.count, "/tmp/Orvane", end.error);
        });
        EXPECT_FALSE(session->download());
        // The engine reports the folder without a final slash and the notice holds it with one,
        // which marks the URL as a folder.
        EXPECT_EQ(session->downloadNotice(),
                  std::optional<DownloadNotice>(DownloadNotice{QString::fromUtf8(end.text), end.failed,
                                                               QUrl(QStringLiteral("file:///tmp/Orvane/"))}));
    }
    // The last row failed, and its notice still lasts twelve seconds, not the eight of a failed
    // upload. No time passes inside the loop, so the count starts at that row.
    advance(12s - 1ms);
    EXPECT_TRUE(session->downloadNotice());
    advance(1ms);
    EXPECT_FALSE(session->downloadNotice());
}

// The notice names the folder the files went to as the desktop shows it:
// an English desktop's download folder is "Downloads".
TEST_F(Events, TheDownloadNoticeNamesTheFolderTheFilesWentTo) {
    ViewerSessionServices elsewhere = services();
    // The engine goes on reporting /tmp/Orvane below, so the text "Downloads › Orvane" can only
    // come from the last two parts of this path. The notice's wording stays Spanish: the folder's
    // name does not follow the language.
    elsewhere.filesFolder = scratch.filePath(QStringLiteral("Downloads/Orvane"));
    makeSession(std::move(elsewhere));
    startConnected();
    report([](Engine& engine) { engine.onDownloadProgress("acta.pdf", 0, 1, 5, 9); });
    report([&](Engine& engine) { engine.onDownloadFinished(1, 1, "/tmp/Orvane", std::nullopt); });
    ASSERT_TRUE(session->downloadNotice());
    EXPECT_EQ(session->downloadNotice()->text,
              u"«"_s + isolated(u"acta.pdf"_s) + u"» descargado en Downloads › Orvane"_s);
    report([&](Engine& engine) { engine.onDownloadFinished(2, 2, "/tmp/Orvane", std::nullopt); });
    EXPECT_EQ(session->downloadNotice()->text,
              QStringLiteral("2 archivos descargados en Downloads › Orvane"));
    // What was sent went to the other computer's folder, named as it always is.
    report([](Engine& engine) { engine.onFilesFinished(1, 1, std::nullopt); });
    EXPECT_EQ(session->fileNotice(),
              std::optional<FileNotice>(FileNotice{"Enviado a Descargas › Orvane del otro equipo", false}));
}

// A file the host named in a right-to-left script keeps its own direction
// inside the notice, and the notice keeps its own: it reads left to right,
// its quotation marks on either side of the name, in both languages.
TEST_F(Events, AFileNamedRightToLeftLeavesTheDownloadNoticeInItsOrder) {
    struct Case {
        const char* language;
        QString opening;
        QString rest;
    };
    const Case cases[] = {
        {"es", u"«"_s, u"» descargado en Descargas › Orvane"_s},
        {"en", u"“"_s, u"” downloaded to Descargas › Orvane"_s},
    };
    // The name mixes Arabic letters with digits and a Latin extension, a mix that a display
    // reorders.
    const QString name = u"تقرير 2024.pdf"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        qputenv("LANGUAGE", c.language);
        report([&](Engine& engine) { engine.onDownloadProgress(name.toStdString(), 0, 1, 5, 9); });
        report([&](Engine& engine) { engine.onDownloadFinished(1, 1, "/tmp/Orvane", std::nullopt); });
        ASSERT_TRUE(session->downloadNotice());
        const QString text = session->downloadNotice()->text;
        EXPECT_EQ(text, c.opening + isolated(name) + c.rest);
        // The opening quotation mark has no direction of its own. Without the isolating marks
        // around the name, its first Arabic letter would be the first with a direction and would
        // turn the whole notice right to left.
        EXPECT_FALSE(text.isRightToLeft());
    }
    qputenv("LANGUAGE", "es");
}

TEST_F(Events, AListingThatAnswersNoPendingRequestChangesNothing) {
    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::browseItemsChanged, [&] { ++changes; });
    QObject::connect(session.get(), &ViewerSession::browseErrorChanged, [&] { ++changes; });
    // The id 0 is the one a first listing would get from FakeViewer, but this session has not
    // asked for any. An id that looks valid is therefore not enough: a request has to be pending.
    // The same holds for the error in the next report.
    report([](Engine& engine) { engine.onDirListing(0, "", {{"a.txt", false, 3, 0}}, std::nullopt); });
    report([](Engine& engine) { engine.onDirListing(4, "", {}, "No hay ninguna sesión abierta"); });
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(session->browseItems().isEmpty());
}

TEST_F(Events, SoundThatFailsToStartIsNoLongerWantedAndSaysWhy) {
    engine().audioAvailable = true;
    // The session learns about sound by probing, so a change in the fake's answer is seen only
    // after the interval has passed.
    advance(ViewerSession::probeInterval);
    ASSERT_TRUE(session->canPlayAudio());
    // This records the user's wish. Sound counts as on only once the engine confirms it through
    // onAudio().
    session->toggleAudio();
    EXPECT_TRUE(session->audioWanted());
    report([](Engine& engine) { engine.onAudio(true, std::nullopt); });
    EXPECT_TRUE(session->audioOn());
    EXPECT_FALSE(session->fileNotice());

    // A failure clears the wish as well as the state. The reason is shown through the same notice
    // that uploads use, after a sentence that says what failed.
    report([](Engine& engine) { engine.onAudio(false, "No hay salida de sonido"); });
    EXPECT_FALSE(session->audioOn());
    EXPECT_FALSE(session->audioWanted());
    EXPECT_EQ(session->fileNotice(),
              std::optional<FileNotice>(
                  FileNotice{"No se ha podido activar el sonido: No hay salida de sonido", true}));
}

TEST_F(Events, AnOrdinaryCloseTearsDownAndShowsTheEnginesReason) {
    report([](Engine& engine) { engine.onClosed("El otro equipo ha cerrado la sesión"); });
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("El otro equipo ha cerrado la sesión")));
    // The session closes its viewer even though the engine reported the end itself. engine() can
    // still be read here because the rig keeps the viewer that the session has let go.
    EXPECT_TRUE(engine().closed);
    EXPECT_EQ(session->viewer(), nullptr);
    EXPECT_EQ(session->reconnectAttempt(), 0);
}

TEST_F(Events, ALostConnectionStartsReconnecting) {
    // Set before the report, because the answer of connectionLost() is what tells this close from
    // an ordinary one. With the default false the session would end as closed, as in the test
    // above.
    engine().lost = true;
    report([](Engine& engine) { engine.onClosed("se perdió la conexión"); });
    EXPECT_EQ(session->reconnectAttempt(), 1);
    EXPECT_EQ(session->state(), State::connecting(QString()));
    EXPECT_TRUE(engine().closed);
}

TEST_F(Events, NothingOfATornDownAttemptChangesTheSession) {
    // The position of the current attempt's delegate is kept now, because reconnecting adds a
    // newer one and report() would then speak for that.
    const std::size_t first = delegates.size() - 1;
    engine().lost = true;
    report([](Engine& engine) { engine.onClosed("se perdió la conexión"); });
    advance(1s);
    ASSERT_TRUE(waitUntil([&] { return openedSince(first + 1); }));
    // These are late reports from the attempt that was given up. Any of them would do harm if
    // applied: a connection that does not exist, control that was not granted, or the end of the
    // new attempt. The text checked below belongs to the new attempt, still waiting to be
    // accepted.
    reportFrom(first, [](Engine& engine) {
        engine.onConnected(true, "999 999");
        engine.onRtt(80);
        engine.onControlAllowed(true);
        engine.onClosed("tarde");
    });
    EXPECT_EQ(session->state().text(), QStringLiteral("Esperando a que acepten la conexión…"));
    EXPECT_EQ(session->securityCode(), std::nullopt);
    EXPECT_EQ(session->rttMs(), 0);
    EXPECT_FALSE(session->controlAllowed());

    session->close();
    // This time the newest delegate speaks, after the user has closed the session. A late
    // connection must not open it again.
    report([](Engine& engine) { engine.onConnected(true, "111 111"); });
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("Sesión cerrada")));
}

TEST_F(Events, EventsAfterTheSessionIsGoneAreDropped) {
    // Taken before the session goes, so that there is still a delegate to send reports through.
    const auto bridge = delegates.back();
    session.reset();
    bridge->onConnected(true, "123 456");
    bridge->onClosed("tarde");
    // Reports are applied on the main thread through posted events. Delivering them now makes a
    // handler that still used the destroyed session run inside this test, where it would be
    // noticed.
    QCoreApplication::sendPostedEvents();
    SUCCEED() << "nothing to apply them to, and nothing failed";
}

}  // namespace
}  // namespace ov::app::testing
