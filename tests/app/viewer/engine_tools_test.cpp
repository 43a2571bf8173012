// A session's tools against the real engine and a host of this process: the
// capability probe, the screen size asked of the host, the shared folder,
// downloads and dropped files, each also cancelled.
#include <QDir>
#include <QFile>
#include <QMainWindow>

#include "tests/app/viewer/engine_rig.hpp"

namespace ov::app::testing {
namespace {

using Sizes = std::vector<bindings::Resolution>;

// The tests here share one order of work: put files on disk, call connectAndProbe(), then drive
// the session and compare what it shows with what the host recorded. connectAndProbe() makes the
// session, so record() and direct calls on the session belong after it. The window is really shown
// so that the view has a real size for viewPixels() to measure.
class EngineTools : public EngineSession {
protected:
    void SetUp() override {
        EngineSession::SetUp();
        // A failed ASSERT in SetUp() makes the test framework skip the test body, so no test runs
        // against a folder that could not be made.
        ASSERT_TRUE(QDir().mkpath(sharedFolder()));
        // The host both shares this folder and stores uploads in it, which is why the upload test
        // looks for a.txt here.
        hostEvents->folder = sharedFolder().toStdString();
        host->setResolutions({{1920, 1080}, {1280, 720}});
        window.setCentralWidget(view);
        window.resize(640, 480);
        window.show();
    }

    // The last part of the path matters: the first test expects the host to announce "compartida"
    // as the name of its root.
    QString sharedFolder() const { return scratch.filePath(QStringLiteral("compartida")); }

    // ASSERT macros need a function that returns void, and a failed one leaves only this helper.
    // The test is marked as failed but goes on. The file is flushed and closed when `file` goes
    // out of scope, so the bytes are on disk when the call returns.
    static void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    // A file of `size` bytes, big enough to be cancelled while it travels.
    static void writeLarge(const QString& path, qint64 size) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Setting the length avoids building and writing 256 MiB of content in the test.
        ASSERT_TRUE(file.resize(size));
    }

    // Connected, control allowed, and the probe's first round run once the
    // engine knows everything the host offers.
    void connectAndProbe() {
        makeSession(engineServices());
        session->setScreenView(view);
        session->start(api, viewerComputer.identity, false);
        acceptAndConnect();
        host->setControlAllowed(true);
        // These answers reach the engine over a live connection, at their own pace. Advancing the
        // probe before all of them are in could leave a capability at no until a later round, and
        // the tests check them right after this method. viewer() is tested first because a session
        // without an engine viewer returns null.
        ASSERT_TRUE(waitUntil([&] {
            bindings::ViewerProtocol* viewer = session->viewer();
            return viewer && viewer->canBrowse() && viewer->canPlayAudio() && viewer->canSetResolution() &&
                   session->controlAllowed();
        }));
        advance(ViewerSession::probeInterval);
    }

    bindings::Resolution viewPixels() const {
        // Qt measures widgets in logical units while the host is asked for physical pixels. A 640
        // x 480 view on a screen with scale 1.5 gives 960 x 720, and rounding settles fractional
        // scales: 641 at 1.25 is 801.25, so 801.
        const double scale = window.devicePixelRatioF();
        return {static_cast<std::uint32_t>(std::lround(view->width() * scale)),
                static_cast<std::uint32_t>(std::lround(view->height() * scale))};
    }

    // The size the host was asked for the `index`th time.
    std::optional<bindings::Resolution> resolutionRequest(std::size_t index) {
        const auto call = hostCall("onSetResolution", index);
        // A request that was not made gives an empty optional, which equals no size, so the
        // caller's EXPECT_EQ fails instead of reading arguments that are not there.
        if (!call) return std::nullopt;
        return bindings::Resolution{call->argument<std::uint32_t>(0), call->argument<std::uint32_t>(1)};
    }

    // Every value `read` takes from now on, recorded when `changed` is emitted.
    template <class Value, class Read>
    std::shared_ptr<std::vector<Value>> record(void (ViewerSession::*changed)(), Read read) {
        // The lambda and the caller share the list, so it stays valid whichever goes first, and
        // using the session as context ends the connection with it. An empty value is skipped:
        // when a transfer ends and its progress is cleared, back() is still the last real
        // progress.
        auto seen = std::make_shared<std::vector<Value>>();
        QObject::connect(session.get(), changed, session.get(), [this, seen, read] {
            if (const auto value = (session.get()->*read)()) seen->push_back(*value);
        });
        return seen;
    }

    QMainWindow window;
    // setCentralWidget() in SetUp() gives the view to the window, which deletes it. The tests must
    // not delete it themselves.
    QWidget* view = new QWidget;
};

// Requests are told apart by their index: 0 is sent during the probe, 1 after the burst of
// resizes, 2 by the user's choice. A stray request in mid-burst would shift the later ones and
// fail the last check.
TEST_F(EngineTools, TheProbeLearnsEveryCapabilityAndOneRequestPerResizeBurstReachesTheHost) {
    connectAndProbe();
    EXPECT_TRUE(session->canBrowse());
    EXPECT_TRUE(session->canPlayAudio());
    ASSERT_TRUE(session->canSetResolution());
    EXPECT_EQ(session->browseRootName(), std::optional<QString>(QStringLiteral("compartida")));
    ASSERT_TRUE(waitUntil([&] {
        // The session polls for the sizes, and the host's answer may arrive just after a poll, so
        // each try moves the clock by one more interval.
        advance(ViewerSession::resolutionsPollInterval);
        return session->remoteResolutions() == Sizes{{1920, 1080}, {1280, 720}};
    }));
    EXPECT_EQ(resolutionRequest(0), viewPixels()) << "the window's size goes out on the first yes";

    for (int step = 1; step <= 10; ++step) {
        window.resize(640 + 16 * step, 480 + 8 * step);
        // The resize reaches the view through events. They have to run before the session is told,
        // or the view could still have its former size.
        QCoreApplication::processEvents();
        session->screenViewResized();
        // The pause has to stay shorter than resolutionSettleTime, since a longer one would let a
        // size go out between two steps.
        advance(100ms);
    }
    advance(ViewerSession::resolutionSettleTime);
    EXPECT_EQ(resolutionRequest(1), viewPixels());

    // The next request is the user's choice: the burst sent exactly one.
    session->chooseRemoteResolution(RemoteResolution::size(1280, 720));
    EXPECT_EQ(resolutionRequest(2), (bindings::Resolution{1280, 720}));
}

TEST_F(EngineTools, TheSharedFolderIsListedInOrderAndAFileDownloadsWithProgressAndItsNotice) {
    // Two files are called archivo9.pdf: one byte in the root and these 307,200 bytes in Alpha.
    // The size and content checks below therefore fail if the download ignores the folder being
    // browsed.
    const QByteArray content(300 * 1024, 'x');
    write(sharedFolder() + QStringLiteral("/zeta.txt"), "z");
    ASSERT_TRUE(QDir(sharedFolder()).mkdir(QStringLiteral("beta")));
    ASSERT_TRUE(QDir(sharedFolder()).mkdir(QStringLiteral("Alpha")));
    write(sharedFolder() + QStringLiteral("/archivo10.pdf"), "10");
    write(sharedFolder() + QStringLiteral("/Alpha/archivo9.pdf"), content);
    write(sharedFolder() + QStringLiteral("/archivo9.pdf"), "9");
    connectAndProbe();

    session->openFileBrowser();
    ASSERT_TRUE(waitUntil([&] { return !session->browseLoading(); }));
    EXPECT_FALSE(session->browseError());
    QStringList listed;
    for (const RemoteItem& item : session->browseItems()) listed << item.name;
    EXPECT_EQ(listed, (QStringList{"Alpha", "beta", "archivo9.pdf", "archivo10.pdf", "zeta.txt"}));

    session->browse({QStringLiteral("Alpha")});
    ASSERT_TRUE(waitUntil([&] { return !session->browseLoading(); }));
    ASSERT_EQ(session->browseItems().size(), 1);
    // Recording starts before the download because the session sets its first progress inside
    // downloadFiles(), with zero bytes and a zero total, before the engine has reported anything.
    const auto progress = record<FileTransfer>(&ViewerSession::downloadChanged, &ViewerSession::download);
    session->downloadFiles({QStringLiteral("archivo9.pdf")});
    ASSERT_TRUE(waitUntil([&] { return session->downloadNotice().has_value(); }));

    EXPECT_EQ(session->downloadNotice(),
              std::optional<DownloadNotice>(DownloadNotice{
                  QStringLiteral("«\u2068archivo9.pdf\u2069» descargado en Descargas › Orvane"), false,
                  QUrl::fromLocalFile(filesFolder() + u'/')}));
    EXPECT_FALSE(session->download());
    ASSERT_GE(progress->size(), 2u);
    EXPECT_EQ(progress->front(), (FileTransfer{"archivo9.pdf", 0, 1, 0, 0}));
    EXPECT_EQ(progress->back().total, static_cast<quint64>(content.size()));
    QFile downloaded(filesFolder() + QStringLiteral("/archivo9.pdf"));
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), content);
    const auto reported = hostCall("onFilesDownloaded");
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->argument<std::vector<std::string>>(0), std::vector<std::string>{"archivo9.pdf"});
}

TEST_F(EngineTools, DroppedFilesUploadWithProgressAndTheirNotice) {
    const QString outbox = scratch.filePath(QStringLiteral("salida"));
    ASSERT_TRUE(QDir().mkpath(outbox));
    write(outbox + QStringLiteral("/a.txt"), QByteArray(200 * 1024, 'a'));
    write(outbox + QStringLiteral("/b.txt"), "b");
    connectAndProbe();

    const auto progress =
        record<FileTransfer>(&ViewerSession::fileTransferChanged, &ViewerSession::fileTransfer);
    session->sendFiles({QUrl::fromLocalFile(outbox + QStringLiteral("/a.txt")),
                        QUrl::fromLocalFile(outbox + QStringLiteral("/b.txt"))});
    // Checked before any wait, so the first progress has to come from sendFiles() itself and not
    // from a report of the engine.
    ASSERT_FALSE(progress->empty());
    EXPECT_EQ(progress->front(), (FileTransfer{"a.txt", 0, 2, 0, 0}));
    ASSERT_TRUE(waitUntil([&] { return session->fileNotice().has_value(); }));
    EXPECT_EQ(session->fileNotice(),
              std::optional<FileNotice>(FileNotice{
                  QStringLiteral("2 archivos enviados a Descargas › Orvane del otro equipo"), false}));
    EXPECT_FALSE(session->fileTransfer());
    EXPECT_GE(progress->size(), 2u);
    const auto received = hostCall("onFilesReceived");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->argument<std::vector<std::string>>(1), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(QFileInfo(sharedFolder() + QStringLiteral("/a.txt")).size(), 200 * 1024);
}

TEST_F(EngineTools, CancellingADownloadOrAnUploadShowsWhy) {
    // At 268,435,456 bytes the transfer should still be under way when the cancel arrives.
    constexpr qint64 large = 256LL * 1024 * 1024;
    writeLarge(sharedFolder() + QStringLiteral("/grande.bin"), large);
    const QString outbox = scratch.filePath(QStringLiteral("salida"));
    ASSERT_TRUE(QDir().mkpath(outbox));
    writeLarge(outbox + QStringLiteral("/enorme.bin"), large);
    connectAndProbe();

    session->browse({});
    ASSERT_TRUE(waitUntil([&] { return !session->browseLoading(); }));
    session->downloadFiles({QStringLiteral("grande.bin")});
    // The session's own first progress has a total of 0, so a larger total proves that the engine
    // has started reporting. Cancelling before that would test a transfer that may not have begun.
    ASSERT_TRUE(waitUntil([&] { return session->download() && session->download()->total > 0; }));
    // This asks the engine directly, which answers later with a report. Until that report is
    // applied the session still shows the progress, and then the notice takes its place.
    session->viewer()->cancelDownload();
    EXPECT_TRUE(session->download()) << "the progress stays until the engine reports the end";
    ASSERT_TRUE(waitUntil([&] { return session->downloadNotice().has_value(); }));
    EXPECT_EQ(session->downloadNotice()->text, QStringLiteral("Descarga cancelada"));
    EXPECT_TRUE(session->downloadNotice()->failed);
    EXPECT_FALSE(session->download());

    session->sendFiles({QUrl::fromLocalFile(outbox + QStringLiteral("/enorme.bin"))});
    ASSERT_TRUE(waitUntil([&] { return session->fileTransfer() && session->fileTransfer()->total > 0; }));
    session->viewer()->cancelFiles();
    EXPECT_TRUE(session->fileTransfer());
    ASSERT_TRUE(waitUntil([&] { return session->fileNotice().has_value(); }));
    EXPECT_EQ(session->fileNotice(),
              std::optional<FileNotice>(FileNotice{QStringLiteral("Envío cancelado"), true}));
    EXPECT_FALSE(session->fileTransfer());
}

}  // namespace
}  // namespace ov::app::testing
