// The notices of received and downloaded files and showing received files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <tuple>

#include "app/host/received_paths.hpp"
#include "tests/app/host/host_rig.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;

// Creates an empty file, or empties an existing one. The assertion needs a function returning
// void, and a failure leaves only this helper, not the calling test.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Each test begins online, with an unattended request from "ana" delivered under the ID s1. That
// label is the name the notices are expected to carry.
class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder));
        rig.host().start(local.client(), identity);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
        rig.engine().onIncoming("s1", "ana", true);
        // Drops the panel calls made on the way online, so that tests can compare the whole list.
        rig.panels->calls.clear();
        HostRig::deliver();
    }

    // The folder is the service's fixed one and not a fresh temporary folder, so files left here
    // would look like existing files to the next test.
    void TearDown() override { QDir(folder).removeRecursively(); }

    // Reports a batch as the engine would, but creates no files; tests that need them on disk call
    // touch(). An empty `where` means the usual folder. Delivery follows at once, so the host has
    // handled the batch when this returns.
    void received(std::vector<std::string> names, const QString& where = {}) {
        rig.engine().onFilesReceived((where.isEmpty() ? folder : where).toStdString(), std::move(names));
        HostRig::deliver();
    }

    const QString folder = HostService::filesFolder();
    // Declared before the members that depend on it: the identity is registered through it during
    // construction, and since members are destroyed in reverse order, the rig goes before the
    // services it talks to.
    LocalServices local;
    HostRig rig{true};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
};

TEST_F(HostFiles, AReceivedBatchIsAnnouncedForTwentySeconds) {
    received({"informe.pdf", "foto.jpg"});
    ASSERT_EQ(rig.host().received(),
              (ReceivedFiles{QStringLiteral("ana"),
                             folder,
                             {QStringLiteral("informe.pdf"), QStringLiteral("foto.jpg")},
                             std::nullopt}));
    EXPECT_EQ(rig.panels->calls, QStringList{QStringLiteral("showReceivedFiles")});
    EXPECT_EQ(rig.sound->plays, 1);

    // A second batch 10 s later replaces the first and gets its own 20 s.
    rig.clock.advance(10s);
    // A batch without names is still announced, unlike an empty batch of downloads.
    received({});
    EXPECT_EQ(rig.host().received()->names, QStringList{});
    // This is 29.999 s after the first batch and 19.999 s after the second. A timer left over from
    // the first would have fired 10 s into this step, so the notice still being there shows it no
    // longer counts. The last millisecond completes the 20 s.
    rig.clock.advance(19999ms);
    EXPECT_TRUE(rig.host().received());
    rig.clock.advance(1ms);
    EXPECT_FALSE(rig.host().received());
    EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("hideReceivedFiles"));
}

// Requests that come while a session runs, answered or brought again, do
// not rename the person whose files arrive.
TEST_F(HostFiles, NoticesNameTheRequesterOfTheSessionNotOfALaterRequest) {
    for (const auto& [id, label, unattended] : {std::tuple{"s2", "bea", false}, {"s3", "carla", false}}) {
        rig.engine().onIncoming(id, label, unattended);
    }
    HostRig::deliver();
    ASSERT_EQ(rig.host().incoming()->id, QStringLiteral("s2"));  // s3 was turned away as busy
    // Clears the pending request from "bea", so what follows shows that neither a refused request
    // nor a repeated one changes the name.
    rig.host().reject();
    rig.engine().onIncoming("s1", "mallory", true);  // the session's own request, brought again
    HostRig::deliver();
    received({"informe.pdf"});
    ASSERT_TRUE(rig.host().received());
    EXPECT_EQ(rig.host().received()->from, QStringLiteral("ana"));
    rig.engine().onFilesDownloaded({"notas.txt"});
    HostRig::deliver();
    ASSERT_TRUE(rig.host().downloaded());
    EXPECT_EQ(rig.host().downloaded()->by, QStringLiteral("ana"));
}

TEST_F(HostFiles, DownloadsAreAnnouncedWithoutSoundAndAnEmptyBatchIsIgnored) {
    // An empty list of downloads raises no notice, so the one checked next comes from the second
    // call alone.
    rig.engine().onFilesDownloaded({});
    HostRig::deliver();
    EXPECT_FALSE(rig.host().downloaded());
    rig.engine().onFilesDownloaded({"notas.txt"});
    HostRig::deliver();
    EXPECT_EQ(rig.host().downloaded(),
              (DownloadedFiles{QStringLiteral("ana"), {QStringLiteral("notas.txt")}}));
    EXPECT_EQ(rig.sound->plays, 0);

    // Closing one notice keeps the panel up for the other.
    received({"a.txt"});
    // Both notices share one panel. With the download still announced, the last panel call has to
    // remain a show; only closing the second notice hides it.
    rig.host().closeReceived();
    EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("showReceivedFiles"));
    rig.host().closeDownloaded();
    EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("hideReceivedFiles"));
    // Goes past the 20 s the received notice would have had, to show that no leftover timer
    // touches the panel after both were closed.
    rig.clock.advance(1min);
    EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("hideReceivedFiles"));
}

TEST_F(HostFiles, RevealingShowsTheFilesThatStillExistElseTheFolder) {
    touch(folder + QStringLiteral("/informe.pdf"));
    // Two names are announced but one file exists, so only that one may reach the revealer, by its
    // canonical path.
    received({"informe.pdf", "borrado.txt"});
    rig.host().revealReceived();
    ASSERT_EQ(rig.revealer->revealed.size(), 1);
    EXPECT_EQ(rig.revealer->revealed.front(),
              QStringList{QFileInfo(folder + "/informe.pdf").canonicalFilePath()});
    EXPECT_FALSE(rig.host().received());

    // With none of the named files left, the host falls back to opening the folder itself. Either
    // way the notice closes, since the revealer answers that something was shown.
    received({"borrado.txt"});
    rig.host().revealReceived();
    EXPECT_EQ(rig.revealer->opened, QStringList{folder});
    EXPECT_FALSE(rig.host().received());
}

// With nothing on this desktop that shows files or opens folders, the notice
// names the folder the files are in and keeps it until the user closes it.
TEST_F(HostFiles, RevealingWithNoFileManagerKeepsTheNoticeWithTheFolder) {
    // Makes both ways of showing, files and folder, answer false.
    rig.revealer->fileManager = false;
    touch(folder + QStringLiteral("/informe.pdf"));
    struct Case {
        QStringList names;
        QString folderTried;
    };
    // The first case has a file to reveal, so the folder reported is the canonical one of that
    // file. The second falls back to the folder as the engine gave it. The two spellings can
    // differ if the path contains a symbolic link.
    const Case cases[] = {
        {{QStringLiteral("informe.pdf")}, QFileInfo(folder + QStringLiteral("/informe.pdf")).canonicalPath()},
        {{QStringLiteral("borrado.txt")}, folder},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const QString& name : c.names) names.push_back(name.toStdString());
        received(names);
        // Half of the notice's time has gone when the user asks, so its 20 s timer is still
        // pending at that moment.
        rig.clock.advance(10s);
        rig.host().revealReceived();
        ASSERT_TRUE(rig.host().received());
        EXPECT_EQ(rig.host().received()->unopenedFolder, std::optional<QString>(c.folderTried));
        EXPECT_EQ(rig.host().received()->names, c.names);
        // Far beyond 20 s: after a failed attempt the notice no longer expires, and only
        // closeReceived() removes it.
        rig.clock.advance(10min);
        ASSERT_TRUE(rig.host().received());
        EXPECT_EQ(rig.host().received()->unopenedFolder, std::optional<QString>(c.folderTried));
        EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("showReceivedFiles"));
        rig.host().closeReceived();
        EXPECT_FALSE(rig.host().received());
        EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("hideReceivedFiles"));
    }
}

// The file manager answers after a newer batch came: its answer, shown or
// not, is about the older batch and leaves the newer notice as it is.
TEST_F(HostFiles, ALateAnswerOfTheFileManagerLeavesANewerNoticeAlone) {
    touch(folder + QStringLiteral("/informe.pdf"));
    rig.revealer->answersLater = true;
    // Tries both answers, because each would normally change the notice: true closes it and false
    // adds the folder that could not be opened.
    for (const bool shown : {true, false}) {
        rig.revealer->fileManager = shown;
        received({"informe.pdf"});
        rig.host().revealReceived();
        // The request is recorded before the revealer suspends, so it is visible at once although
        // no answer has been given.
        ASSERT_EQ(rig.revealer->revealed.size(), 1);
        received({"nuevo.txt", "otro.txt"});
        const std::optional<ReceivedFiles> newer = rig.host().received();
        ASSERT_TRUE(newer);
        const int answered = rig.revealer->answers;
        rig.revealer->answer.trigger();
        // Waits until the suspended answer has really resumed. Comparing straight after the
        // trigger could pass merely because nothing had happened yet.
        ASSERT_TRUE(eventually([&] { return rig.revealer->answers == answered + 1; }));
        EXPECT_EQ(rig.host().received(), newer) << "shown: " << shown;
        // Emptied so that the next pass again finds exactly one request.
        rig.revealer->revealed.clear();
    }
}

// The file manager may take up to 15 s to answer, long past the notice's
// 20 s: its answer still finds the notice, and "not shown" leaves the path.
TEST_F(HostFiles, ANoticeWaitsForTheFileManagersAnswerPastItsTime) {
    touch(folder + QStringLiteral("/informe.pdf"));
    rig.revealer->answersLater = true;
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        rig.revealer->fileManager = shown;
        received({"informe.pdf"});
        rig.clock.advance(10s);
        rig.host().revealReceived();
        // 10 s before asking and 15 s after make 25 s, past the usual 20. The notice has to
        // survive because an answer is still due.
        rig.clock.advance(15s);
        ASSERT_TRUE(rig.host().received());
        const int answered = rig.revealer->answers;
        rig.revealer->answer.trigger();
        ASSERT_TRUE(eventually([&] { return rig.revealer->answers == answered + 1; }));
        // The counter rises just before the answer is returned, so the host may not have acted on
        // it yet; delivering lets it do so before the checks.
        HostRig::deliver();
        if (shown) {
            EXPECT_FALSE(rig.host().received());
        } else {
            ASSERT_TRUE(rig.host().received());
            EXPECT_EQ(
                rig.host().received()->unopenedFolder,
                std::optional<QString>(QFileInfo(folder + QStringLiteral("/informe.pdf")).canonicalPath()));
            rig.clock.advance(10min);
            EXPECT_TRUE(rig.host().received());
            // A notice that was not shown stays until closed, so it is closed here to give the
            // second pass a clean start.
            rig.host().closeReceived();
        }
    }
}

TEST_F(HostFiles, NothingOutsideTheFilesFolderIsRevealed) {
    const QString outside = QDir::homePath() + QStringLiteral("/private");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The file really exists, so it is its place outside the files folder, not its absence, that
    // keeps it from being revealed.
    touch(outside + QStringLiteral("/secret.txt"));
    received({"secret.txt"}, outside);
    rig.host().revealReceived();
    EXPECT_TRUE(rig.revealer->revealed.isEmpty());
    // The fallback of opening the folder is ruled out as well; the notice still closes.
    EXPECT_TRUE(rig.revealer->opened.isEmpty());
    EXPECT_FALSE(rig.host().received());
}

TEST(ReceivedPaths, OnlyPlainNamesOfExistingFilesInsideTheFolderAreKept) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Orvane"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    touch(folder + QStringLiteral("/a.txt"));
    touch(root.filePath(QStringLiteral("outside.txt")));
    // The link has a plain name inside the folder but leads outside it, so a check of the name
    // alone would let it through.
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("outside.txt")), folder + QStringLiteral("/link.txt")));
    // Results are canonical paths, and the temporary folder may itself be reached through a link,
    // so the expected path is resolved too.
    const QString canonical = QFileInfo(folder).canonicalFilePath();

    // Only a.txt passes. "../outside.txt" names an existing file but climbs out of the folder,
    // ".." and the empty name are not files, "sub/x" contains a separator, and missing.txt does
    // not exist.
    const QStringList kept = revealableFiles(
        folder, folder,
        {QStringLiteral("a.txt"), QStringLiteral("../outside.txt"), QStringLiteral(".."), QStringLiteral(""),
         QStringLiteral("sub/x"), QStringLiteral("link.txt"), QStringLiteral("missing.txt")});
    EXPECT_EQ(kept, QStringList{canonical + QStringLiteral("/a.txt")});
    // The outer folder comes first and the one being tested second, so the parent in the next
    // check is not inside its own child.
    EXPECT_TRUE(folderInside(folder, folder + QStringLiteral("/sub")));
    EXPECT_FALSE(folderInside(folder, root.path()));
    // The file exists in the parent folder, yet nothing is kept when the subfolder and its parent
    // are paired this way.
    EXPECT_TRUE(
        revealableFiles(folder + QStringLiteral("/sub"), folder, {QStringLiteral("a.txt")}).isEmpty());
}

}  // namespace
}  // namespace ov::app::testing
