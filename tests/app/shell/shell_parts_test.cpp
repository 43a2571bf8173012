// The shell's parts on their own: the tray's texts, what the environment
// says of demo mode, the demo's remote screen, one instance per profile and
// the windows of the sessions.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/account/account_promo.hpp"
#include "app/account/account_sheet.hpp"
#include "app/account/claim_banner.hpp"
#include "app/account/my_devices_section.hpp"
#include "app/account/permissions_banner.hpp"
#include "app/home/home_window.hpp"
#include "app/session_tools/file_browser_sheet.hpp"
#include "app/session_tools/session_toolbar.hpp"
#include "app/session_window/session_status_group.hpp"
#include "app/session_window/session_window.hpp"
#include "app/shell/application.hpp"
#include "app/shell/demo_mode.hpp"
#include "app/shell/silent_instance.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/tray_texts.hpp"
#include "app/shell/viewer_session_adapter.hpp"
#include "tests/app/shell/demo_application.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

// One row of the tray table. The texts are UTF-8 bytes, decoded only when they are compared, so a
// failing row can print its line as its name.
struct StateCase {
    HostState state;
    const char* line;
    const char* symbol;
};

// Offline lines carry the reason after a colon, and sharing lines wrap the viewer's label in the
// isolates U+2068 and U+2069. The label is shown as data: "Sin conexión: %@" stays as it is,
// placeholder included. From the last label the override U+202E and the line separator U+2028 are
// dropped, because an override left inside could reorder the words around it.
TEST(TrayTexts, EachHostStateHasItsLineAndSymbol) {
    const StateCase cases[] = {
        {HostState::starting(), "Conectando…", "display"},
        {HostState::online(), "Disponible para conexiones", "display"},
        {HostState::offline(QStringLiteral("Reconectando…")), "Sin conexión: Reconectando…",
         "display.trianglebadge.exclamationmark"},
        {HostState::offline(QStringLiteral("el servidor no responde")),
         "Sin conexión: el servidor no responde", "display.trianglebadge.exclamationmark"},
        {HostState::sharing(QStringLiteral("Ana"), true), "\u2068Ana\u2069 está viendo este equipo",
         "display.and.arrow.down"},
        {HostState::sharing(QStringLiteral("Sin conexión: %@"), false),
         "\u2068Sin conexión: %@\u2069 está viendo este equipo", "display.and.arrow.down"},
        // The viewer's label turns none of the program's own words around.
        {HostState::sharing(QStringLiteral("Ana\u202Eodaeuqolb opiuqe\u2028"), true),
         "\u2068Anaodaeuqolb opiuqe\u2069 está viendo este equipo", "display.and.arrow.down"},
    };
    for (const StateCase& c : cases) {
        EXPECT_EQ(trayStatusLine(c.state), QString::fromUtf8(c.line)) << c.line;
        EXPECT_EQ(traySymbol(c.state), QString::fromUtf8(c.symbol)) << c.line;
    }
}

// Nine digits become three groups, 205718643 giving "205 718 643". Without a number the line keeps
// its prefix and shows an ellipsis.
TEST(TrayTexts, TheNumberIsGroupedInThreesAndAnEllipsisWhileThereIsNone) {
    EXPECT_EQ(trayNumberLine(QStringLiteral("205718643")), QStringLiteral("Tu número: 205 718 643"));
    EXPECT_EQ(trayNumberLine(std::nullopt), QStringLiteral("Tu número: …"));
}

// The offline reason is itself a Spanish key, so both the prefix and the reason must come out in
// English.
TEST(TrayTexts, OfflineMessagesAreTranslatedWhenTheyAreKeys) {
    qputenv("LANGUAGE", "en");
    const QString line = trayStatusLine(HostState::offline(QStringLiteral("Reconectando…")));
    // LANGUAGE belongs to the whole process, and the other tests expect Spanish texts, so it goes
    // back before anything is checked.
    qputenv("LANGUAGE", "es");
    EXPECT_EQ(line, QStringLiteral("Offline: Reconnecting…"));
}

// Qt menus take a single ampersand as the mark of a shortcut and a doubled one as a literal
// ampersand. Each one has to be doubled by itself, so two become four.
TEST(TrayTexts, AmpersandsInMenuTextsAreShownNotTakenAsShortcuts) {
    EXPECT_EQ(menuLiteral(QStringLiteral("Ana & Luis")), QStringLiteral("Ana && Luis"));
    EXPECT_EQ(menuLiteral(QStringLiteral("&&")), QStringLiteral("&&&&"));
}

// One environment and what is read from it. An empty value differs from a variable that is absent,
// so the variables are listed as pairs and a missing one is left out.
struct EnvironmentCase {
    const char* name;
    QList<std::pair<const char*, const char*>> variables;
    bool enabled;
    std::optional<QString> session;
    std::optional<Appearance> appearance;
};

// The presence of OV_DEMO decides, not its value: both "" and "0" turn the demo on. A session is
// read even without it, but the rows take only nine ASCII digits; eight digits, a letter in ninth
// place and full-width digits all give none. The appearance is matched by exact case, so "Dark"
// gives none.
TEST(DemoMode, IsReadFromTheEnvironmentAsTheVariablesSay) {
    const EnvironmentCase cases[] = {
        {"nothing set", {}, false, std::nullopt, std::nullopt},
        {"empty OV_DEMO", {{"OV_DEMO", ""}}, true, std::nullopt, std::nullopt},
        {"OV_DEMO=0", {{"OV_DEMO", "0"}}, true, std::nullopt, std::nullopt},
        {"a session without demo",
         {{"OV_DEMO_SESSION", "482913076"}},
         false,
         QStringLiteral("482913076"),
         std::nullopt},
        {"a session of eight digits",
         {{"OV_DEMO", ""}, {"OV_DEMO_SESSION", "48291307"}},
         true,
         std::nullopt,
         std::nullopt},
        {"a session with a letter",
         {{"OV_DEMO", ""}, {"OV_DEMO_SESSION", "48291307a"}},
         true,
         std::nullopt,
         std::nullopt},
        {"a session of full-width digits",
         {{"OV_DEMO_SESSION", "４８２９１３０７６"}},
         false,
         std::nullopt,
         std::nullopt},
        {"dark", {{"OV_DEMO", ""}, {"OV_DEMO_APPEARANCE", "dark"}}, true, std::nullopt, Appearance::Dark},
        {"light", {{"OV_DEMO", ""}, {"OV_DEMO_APPEARANCE", "light"}}, true, std::nullopt, Appearance::Light},
        {"Dark", {{"OV_DEMO", ""}, {"OV_DEMO_APPEARANCE", "Dark"}}, true, std::nullopt, std::nullopt},
    };
    for (const EnvironmentCase& c : cases) {
        // Starts empty instead of copying the process environment, so variables set on the machine
        // that runs the tests can't change a row.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.variables)
            environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        const DemoMode demo = DemoMode::read(environment);
        EXPECT_EQ(demo.enabled, c.enabled) << c.name;
        EXPECT_EQ(demo.openSession, c.session) << c.name;
        EXPECT_EQ(demo.appearance, c.appearance) << c.name;
    }
}

// Two colours in a 3 by 2 image are enough to show a swapped channel order or a wrong row offset.
// The odd pixel sits at column 2, row 1, the last one.
TEST(DemoScreen, AnImageBecomesABgraPictureOfItsSize) {
    QTemporaryDir folder;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    const QString path = folder.filePath(QStringLiteral("screen.png"));
    ASSERT_TRUE(image.save(path));

    const kit::PixelBuffer screen = loadDemoScreen(path);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen.format(), kit::PixelFormat::bgra);
    EXPECT_EQ(screen.width(), 3);
    EXPECT_EQ(screen.height(), 2);
    // Bytes run blue, green, red, alpha, so the fill colour (10, 20, 30) reads back as 30, 20, 10.
    const std::uint8_t* first = screen.plane(0);
    EXPECT_EQ(first[0], 30);
    EXPECT_EQ(first[1], 20);
    EXPECT_EQ(first[2], 10);
    // One stride down and two pixels of four bytes along. The stride is asked for rather than
    // computed as 3 * 4 = 12, since rows may be padded.
    const std::uint8_t* last = screen.plane(0) + screen.stride(0) + 2 * 4;
    EXPECT_EQ(last[0], 50);
    EXPECT_EQ(last[1], 100);
    EXPECT_EQ(last[2], 200);
}

// A file that is absent and one that is there but can't be decoded both end in an empty buffer,
// which tests as false.
TEST(DemoScreen, AMissingOrBrokenFileGivesNoPicture) {
    QTemporaryDir folder;
    EXPECT_FALSE(loadDemoScreen(folder.filePath(QStringLiteral("missing.png"))));
    QFile broken(folder.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    // Closing flushes the text to disk, so the loader meets the broken content and not an empty
    // file.
    broken.close();
    EXPECT_FALSE(loadDemoScreen(broken.fileName()));
}

// The picture is an SVG, so this also covers a vector file going through the same loader. Its 1920
// by 1080 is the video size the session window test expects.
TEST(DemoScreen, TheDemoPictureOfTheRunScriptLoads) {
    const kit::PixelBuffer screen = loadDemoScreen(QStringLiteral(OV_SOURCE_DIR "/scripts/demo/screen.svg"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen.width(), 1920);
    EXPECT_EQ(screen.height(), 1080);
}

// The instance holding a profile, answering from an event loop on a thread
// of its own, as a running program answers from its main thread.
class RunningInstance {
public:
    // Without `showing`, nothing handles its activation requests, as in a
    // program whose windows are gone.
    explicit RunningInstance(const QString& profileFolder, bool showing = true)
        : thread_(QThread::create([this, profileFolder, showing] {
              // Claimed inside the thread, so that the instance belongs to it and is served by the
              // event loop below, while the test's own thread is free to block in a second claim.
              SingleInstance::Claim claim = SingleInstance::claim(profileFolder);
              claimed_ = claim.instance != nullptr;
              if (claim.instance && showing) {
                  // Connected without a context object, so the handler runs directly on the
                  // emitting thread. That is why the counter the test reads is atomic.
                  QObject::connect(claim.instance.get(), &SingleInstance::activationRequested,
                                   [this] { ++activations_; });
              }
              // Released only after the claim is settled and the handler connected, so the
              // constructor can't return to a test that would knock too early.
              ready_.release();
              // Keeps the claim alive until quit() ends the loop; it is then destroyed on this
              // same thread as the function returns. A failed claim has nothing to serve, and the
              // thread ends at once.
              if (claim.instance) QEventLoop().exec();
          })) {
        thread_->start();
        ready_.acquire();
    }
    // Waiting for the thread also waits for its claim to be destroyed, so the profile is free
    // again once this returns.
    ~RunningInstance() {
        thread_->quit();
        thread_->wait();
    }

    bool claimed() const { return claimed_; }
    int activations() const { return activations_; }

private:
    std::atomic<bool> claimed_{false};
    std::atomic<int> activations_{0};
    QSemaphore ready_;
    // Declared after the members its function uses, so it is destroyed before them.
    const std::unique_ptr<QThread> thread_;
};

// Covers the whole life of a profile: held, asked for by a second claim, and free again after the
// holder has gone.
TEST(SingleInstance, ASecondClaimOnTheProfileAsksTheFirstToShowItself) {
    QTemporaryDir profile;
    // Neither folder of this path exists yet, so the first claim has to succeed without them being
    // made beforehand.
    const QString folder = profile.filePath(QStringLiteral("config/Orvane"));
    auto first = std::make_unique<RunningInstance>(folder);
    ASSERT_TRUE(first->claimed());

    const SingleInstance::Claim second = SingleInstance::claim(folder);
    EXPECT_FALSE(second.instance);
    EXPECT_TRUE(second.otherAnswered);
    // Read without any wait, so the holder must have handled the request before the second claim
    // returned.
    EXPECT_EQ(first->activations(), 1);

    // Another profile is another instance.
    QTemporaryDir otherProfile;
    EXPECT_TRUE(SingleInstance::claim(otherProfile.path()).instance);

    // Joins the holder's thread, so the next claim finds the profile already released.
    first.reset();
    EXPECT_TRUE(SingleInstance::claim(folder).instance);
}

TEST(SingleInstance, AClaimWhoseHolderNeitherAnswersNorEndsNamesItsProcessAfterTheLimit) {
    QTemporaryDir profile;
    // Held on this thread, which answers nothing while it claims.
    const SingleInstance::Claim first = SingleInstance::claim(profile.path());
    ASSERT_TRUE(first.instance);
    QElapsedTimer waited;
    waited.start();
    const SingleInstance::Claim second = SingleInstance::claim(profile.path(), 300ms);
    // The claim must use up its limit before it gives up. Only the lower bound is checked, as a
    // slow machine may take longer.
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_FALSE(second.instance);
    EXPECT_FALSE(second.otherAnswered);
    // Both claims are made in this process, so the holder's number is the test's own.
    EXPECT_EQ(second.otherProcess, QCoreApplication::applicationPid());
}

// Another Orvane with a profile of its own may run beside the one that holds
// this profile: the notice names the one to end by its number.
TEST(SingleInstance, TheNoticeOfAHolderThatDoesNotAnswerNamesItsProcess) {
    // A process number of 0 stands for a holder that isn't known: the advice then leaves the ID
    // out instead of printing 0.
    const struct {
        qint64 process;
        const char* language;
        const char* advice;
    } rows[] = {
        {123456, "es",
         "Finaliza el proceso «orvane» con ID 123456 en el monitor del sistema y vuelve a abrir Orvane."},
        {123456, "en",
         "End the “orvane” process with ID 123456 in the system monitor and open Orvane again."},
        {0, "es", "Finaliza el proceso «orvane» en el monitor del sistema y vuelve a abrir Orvane."},
    };
    // Kept so that the loop, which changes the language for each row, leaves the later tests with
    // the one they started in.
    const QByteArray language = qgetenv("LANGUAGE");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        qputenv("LANGUAGE", row.language);
        EXPECT_EQ(otherInstanceNotice(row.process)->informativeText().toStdString(), row.advice);
    }
    qputenv("LANGUAGE", language);
}

// The holder's event loop runs here, yet no receiver is connected to its signal. An answer
// therefore promises that something handled the request, not just that the process is alive.
TEST(SingleInstance, AnInstanceWithNothingToShowItDoesNotAnswer) {
    QTemporaryDir profile;
    RunningInstance ending(profile.path(), false);
    ASSERT_TRUE(ending.claimed());
    const SingleInstance::Claim second = SingleInstance::claim(profile.path(), 300ms);
    EXPECT_FALSE(second.instance);
    EXPECT_FALSE(second.otherAnswered);
}

TEST(SingleInstance, AClaimTakesTheProfileOverWhenItsHolderLetsGoWithoutAnswering) {
    QTemporaryDir profile;
    // An instance that is ending: it holds the lock, and nothing answers.
    QLockFile held(profile.filePath(QStringLiteral("orvane.lock")));
    // A limit of 0 tries once without waiting; the lock in a new folder must be free.
    ASSERT_TRUE(held.tryLock(0));
    // Lets go after 300 ms, far inside the 20 s limit of the claim below. The claim passes only if
    // it tries the lock again while it waits, not just at its start.
    std::thread ending([&held] {
        std::this_thread::sleep_for(300ms);
        held.unlock();
    });
    const SingleInstance::Claim claim = SingleInstance::claim(profile.path(), 20s);
    // Joined before the check, since the thread uses the lock object on this stack and a joinable
    // thread must not be destroyed.
    ending.join();
    EXPECT_TRUE(claim.instance);
}

// A client that keeps sending without ever ending its line must be cut off, and the instance must
// go on serving others afterwards.
TEST(SingleInstance, AClientThatSendsNoRequestLineIsDropped) {
    QTemporaryDir profile;
    RunningInstance first(profile.path());
    ASSERT_TRUE(first.claimed());

    QLocalSocket flood;
    flood.connectToServer(profile.filePath(QStringLiteral("orvane.socket")));
    ASSERT_TRUE(flood.waitForConnected(5000));
    QSignalSpy dropped(&flood, &QLocalSocket::disconnected);
    const QByteArray chunk(64 * 1024, 'x');
    // At most 64 chunks of 64 KiB, 4 MiB in all and without a line break. The loop stops as soon
    // as the disconnection is seen.
    for (int sent = 0; sent < 64 && dropped.isEmpty(); ++sent) {
        flood.write(chunk);
        flood.waitForBytesWritten(100);
        QCoreApplication::processEvents();
    }
    // The drop may have been noticed during the loop already, in which case waiting for another
    // signal would fail; so the count is looked at first.
    EXPECT_TRUE(dropped.size() > 0 || dropped.wait(5000));
    EXPECT_EQ(first.activations(), 0);

    // A well-formed request still gets through.
    EXPECT_TRUE(SingleInstance::claim(profile.path()).otherAnswered);
    // Exactly one: the flood counted for nothing and the proper request counted once.
    EXPECT_EQ(first.activations(), 1);
}

class DemoScenes : public DemoApplicationTest {};

// Tries an unknown random ID and a null one first, neither of which may leave a widget behind. For
// a real session, opening twice must give the same window.
TEST_F(DemoScenes, EachSessionHasOneWindowAndASessionTheModelLacksHasNone) {
    orvane.scenes().openSession(QUuid::createUuid());
    orvane.scenes().openSession(QUuid());
    EXPECT_TRUE(orvane.scenes().findChildren<QWidget*>().isEmpty());

    const auto id = orvane.model().connect(QStringLiteral("908341527"));
    ASSERT_TRUE(id);
    orvane.scenes().openSession(*id);
    QWidget* window = orvane.scenes().sessionWindow(*id);
    ASSERT_NE(window, nullptr);
    orvane.scenes().openSession(*id);
    EXPECT_EQ(orvane.scenes().sessionWindow(*id), window);

    // The demo session shows the demo picture.
    EXPECT_EQ(viewerSession(orvane.model(), *id)->sink().videoSize(), QSize(1920, 1080));
    window->close();
    // The session leaves the model as a result of closing its window, perhaps only after events
    // have run, so the test waits for it before it looks for the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return orvane.model().session(*id) == nullptr; }));
    EXPECT_EQ(orvane.scenes().sessionWindow(*id), nullptr);
}

TEST_F(DemoScenes, TheHomeWindowCarriesTheAccountsPartsAndOpensTheSignInSheet) {
    orvane.scenes().openHome();
    auto* home = qobject_cast<HomeWindow*>(orvane.scenes().home());
    ASSERT_NE(home, nullptr);
    EXPECT_NE(home->findChild<MyDevicesSection*>(), nullptr);
    EXPECT_NE(home->findChild<AccountPromo*>(), nullptr);
    EXPECT_NE(home->findChild<ClaimBanner*>(), nullptr);
    EXPECT_NE(home->findChild<PermissionsBanner*>(), nullptr);
    // Emitted directly in place of a user's click. The sheet is looked up right after, so it must
    // be created within the signal.
    emit home->signInRequested();
    auto* sheet = home->findChild<AccountSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->close();
    // The closed sheet may be deleted only once the event loop runs, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->findChild<AccountSheet*>() == nullptr; }));
}

TEST_F(DemoScenes, ASessionWindowOpensAtItsDefaultSizeWithItsToolbar) {
    const auto id = orvane.model().connect(QStringLiteral("908341527"));
    ASSERT_TRUE(id);
    orvane.scenes().openSession(*id);
    QWidget* window = orvane.scenes().sessionWindow(*id);
    ASSERT_NE(window, nullptr);
    // Needs a screen larger than this, which the test program's main provides by setting the
    // offscreen one to 1920 by 1080.
    EXPECT_EQ(window->size(), QSize(1280, 820));
}

TEST_F(DemoScenes, ASessionWindowHasItsToolbarAndOpensTheFileBrowserWhenTheSessionAsks) {
    const auto id = orvane.model().connect(QStringLiteral("908341527"));
    ASSERT_TRUE(id);
    orvane.scenes().openSession(*id);
    auto* window = qobject_cast<SessionWindow*>(orvane.scenes().sessionWindow(*id));
    ASSERT_NE(window, nullptr);
    auto* toolbar = window->findChild<SessionToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_NE(toolbar->findChild<SessionStatusGroup*>(), nullptr);

    ViewerSession* session = viewerSession(orvane.model(), *id);
    session->setShowFileBrowser(true);
    ASSERT_EQ(window->findChildren<FileBrowserSheet*>().size(), 1);
    // Asks again while the browser is still open; the repeated request must not add a second
    // sheet.
    session->setShowFileBrowser(true);
    EXPECT_EQ(window->findChildren<FileBrowserSheet*>().size(), 1) << "one browser at a time";
    window->findChild<FileBrowserSheet*>()->close();
    // The session's flag has to fall together with the sheet, or a later request would find it
    // still set. It is checked at once, while the widget itself may go later.
    EXPECT_FALSE(session->showFileBrowser());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<FileBrowserSheet*>() == nullptr; }));
}

TEST(DemoUpdates, ABuildWithAnUpdateFeedLooksAtItOnlyOutOfDemoMode) {
    // The feed: a port on this computer that counts who knocks.
    QTcpServer feed;
    // Given no port, the system picks a free one, which is then written into the feed address.
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost));
    const BuildInfo build{
        .shortVersion = QStringLiteral("2.1"),
        .build = QStringLiteral("45"),
        .feedAddress = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(feed.serverPort()))};
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QProcessEnvironment environment;
    // An empty value is enough to turn the demo on.
    environment.insert(QStringLiteral("OV_DEMO"), QString());

    {
        // Lives in its own block, so the demo is gone before the same settings are used by the
        // updates outside demo mode.
        Application demo(DemoMode::read(environment), settings, build);
        EXPECT_EQ(demo.updates().controller(), nullptr);
        EXPECT_FALSE(demo.updates().canCheck());
        // Even a check asked for outright must do nothing in a demo.
        demo.updates().checkForUpdates();
        // Runs the event loop for a while, as a connection would show up in the feed only while
        // events are handled.
        QTest::qWait(300);
        EXPECT_FALSE(feed.hasPendingConnections());
    }

    // The same build out of demo mode looks at once: the feed would have seen a demo's look.
    QNetworkAccessManager network;
    UpdateDialogs dialogs;
    Updates outOfDemo(build, &network, &settings, &dialogs);
    // The connection alone is the proof; the feed never replies.
    EXPECT_TRUE(QTest::qWaitFor([&] { return feed.hasPendingConnections(); }, 5000));
}

TEST_F(DemoScenes, TheSettingsWindowOpensOnceAndShowsTheHostSettings) {
    orvane.scenes().openSettings();
    QWidget* settingsWindow = orvane.scenes().settings();
    ASSERT_NE(settingsWindow, nullptr);
    orvane.scenes().openSettings();
    EXPECT_EQ(orvane.scenes().settings(), settingsWindow);
    auto* window = qobject_cast<SettingsWindow*>(settingsWindow);
    ASSERT_NE(window, nullptr);
    // Changed on the host and not in the window, so the toggle has to follow the host's setting by
    // itself.
    orvane.host().setAllowControl(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->allowControlToggle()->isChecked(); }));
}

}  // namespace
}  // namespace ov::app
