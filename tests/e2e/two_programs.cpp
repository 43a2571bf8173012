#include "tests/e2e/two_programs.hpp"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <stdexcept>
#include <string>

#include "testing/process/child_process.hpp"
#include "tests/e2e/shrunk_blocks.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// The number the tray item `item` shows in its tip, grouped as "123 456 789".
std::optional<QString> trayNumber(const QString& item) {
    const auto tip = trayTip(item);
    if (!tip) return std::nullopt;
    // The tip comes as gdbus prints it, with other text around it, so the number is searched for
    // anywhere in it. "Tu número: 123 456 789" gives "123 456 789", spaces kept; a tip without
    // three groups of three digits gives nothing, and nextTrayNumber asks again.
    static const QRegularExpression number(
        QStringLiteral("(?:Tu número|Your number): (\\d{3} \\d{3} \\d{3})"));
    const auto match = number.match(*tip);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

}  // namespace

// Runs gdbus to read the ToolTip property and returns its printed reply unparsed, so callers look
// for a phrase inside it and do not compare the whole. `item` is the bus name that nextTrayItem
// returned.
std::optional<QString> trayTip(const QString& item) {
    const auto tip = outputOf(
        {.argv = {"gdbus", "call", "--session", "-d", item.toStdString(), "-o", "/StatusNotifierItem", "-m",
                  "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip"}},
        5s);
    if (!tip) return std::nullopt;
    return QString::fromStdString(*tip);
}

void TwoPrograms::SetUp() {
    // QCoreApplication keeps referring to argc and argv as long as it lives, which is beyond this
    // call, so they cannot be plain locals.
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QCoreApplication>(argc, argv);
    ASSERT_TRUE(root_.isValid());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named by suite and test, so that tests do not overwrite each other's pictures and logs, and
    // kept apart from root_.
    artefacts_ = QStringLiteral("two_programs/%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QDir().mkpath(artefacts_);

    std::string error;
    xServer_ = kit::testing::XvfbServer::start(
        error, std::to_string(screen_.width()) + "x" + std::to_string(screen_.height()) + "x24");
    ASSERT_TRUE(xServer_) << error;
    // Set in this process, because the environments made later with systemEnvironment() are copies
    // of its own and carry the display on to the programs.
    qputenv("DISPLAY", QByteArray::fromStdString(xServer_->display()));
    // The keyring brings the private session bus both programs use.
    keyring_ = std::make_unique<PrivateKeyring>();
    keyring_->startUnlocked();
    if (withTray_) {
        tray_ = std::make_unique<Program>(QStringLiteral(OV_TRAY_WATCHER), QStringList{},
                                          QProcessEnvironment::systemEnvironment());
        // The watcher must be up before a program starts: nextTrayItem learns of tray items only
        // from the lines it prints.
        ASSERT_EQ(tray_->readLine(10s), QStringLiteral("ready"));
    }
    // Its bus's socket goes in a folder of the test's own.
    const QString runtime = root_.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QProcessEnvironment launcherEnvironment = QProcessEnvironment::systemEnvironment();
    // Changed in the launcher's copy only; the programs started later keep the runtime folder of
    // this process.
    launcherEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    accessibilityLauncher_ = std::make_unique<Program>(
        QStringLiteral(OV_AT_SPI_BUS_LAUNCHER), QStringList{QStringLiteral("--launch-immediately")},
        launcherEnvironment, artefact(QStringLiteral("accessibility.log")));
    accessibility_ = waitFor<AccessibilityBus>(10s, [] { return AccessibilityBus::connect(); });
    ASSERT_TRUE(accessibility_) << "no accessibility bus";
    standIns_ = std::make_unique<StandIns>(root_.path());

    desk_ = XDesk::open(xServer_->display());
    ASSERT_TRUE(desk_);
    desk_->showBlocks(blocks_, kBlockColours, 2);
}

void TwoPrograms::startPrograms() {
    // The host first: the tray's first item is its own.
    ASSERT_NO_FATAL_FAILURE(startHost());

    // The viewer names the same service differently, so that its device is
    // stored apart in the keyring.
    QString viewerServer = standIns_->url();
    viewerServer.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    viewer_ = startOrvane(QStringLiteral("viewer"), viewerServer);
    // A user connects once the viewer has a number of its own too.
    ASSERT_TRUE(nextTrayNumber()) << "the viewer shows no number";
}

void TwoPrograms::startHost() {
    host_ = startOrvane(QStringLiteral("host"), standIns_->url());
    // The item's name is kept for later reads of the host's tip. number_ keeps the spaces of the
    // tip, the form sessionWindows looks for in window titles.
    const auto number = nextTrayNumber(&hostTrayItem_);
    ASSERT_TRUE(number) << "the host shows no number in its tray";
    number_ = *number;
}

// Starts the host in the same home folder as startHost did, with its settings written anew, and
// expects the number it had. An old Program still held by host_ is destroyed only after the new
// one has started, since the right side of the assignment is evaluated first.
void TwoPrograms::startHostAgain() {
    host_ = startOrvane(QStringLiteral("host"), standIns_->url());
    const auto number = nextTrayNumber();
    ASSERT_TRUE(number) << "the host shows no number in its tray";
    ASSERT_EQ(*number, number_) << "the host came back with another number";
}

void TwoPrograms::openSession() {
    const auto home = waitFor<TopLevel>(20s, [&]() -> std::optional<TopLevel> {
        for (const auto& window : shownWindowsOf(*viewer_)) {
            if (window.title == "Orvane") return window;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(home) << "the viewer's home window did not show";
    desk_->focus(home->id);
    QString digits = number_;
    // The spaces only group the number for reading: "123 456 789" is typed as "123456789".
    digits.remove(QLatin1Char(' '));
    desk_->typeDigits(digits.toStdString());
    desk_->pressKey("Return");

    ASSERT_NO_FATAL_FAILURE(acceptOnTheHost());

    // session_ holds the window's place at this moment. Later grabs use that rectangle, so they
    // rely on the window staying where it opened.
    session_ = waitFor<TopLevel>(20s, [&]() -> std::optional<TopLevel> {
        const auto found = sessionWindows();
        if (found.empty()) return std::nullopt;
        return found.front();
    });
    ASSERT_TRUE(session_) << "the viewer opened no session window";
    // Both programs share one display, so a session window over the blocks would hide them on the
    // very screen the host is sharing, and its picture could not show them.
    ASSERT_FALSE(session_->rect.intersects(blocks_))
        << "the session window covers the blocks: it lies at " << session_->rect.x() << ","
        << session_->rect.y() << " " << session_->rect.width() << "x" << session_->rect.height();
    const bool shown = waitFor<bool>(20s, [&]() -> std::optional<bool> {
                           if (!showsTheHostsScreen()) return std::nullopt;
                           return true;
                       }).has_value();
    // Saved before the result is asserted, so that a failed wait leaves a picture as well.
    keepScreenshot(screen_, QStringLiteral("2-session"));
    // The wait keeps no reason for its failure, so the check runs once more for its message, which
    // describes the picture as it is now.
    ASSERT_TRUE(shown) << showsTheHostsScreen().message();
}

void TwoPrograms::signIn(const Program& program) {
    const auto root = accessibleOf(program);
    ASSERT_TRUE(root) << "the program is not on the accessibility bus";
    // The first shown widget under `top` with the role and the name.
    const auto shown = [](const Accessible& top, const QString& role, const QString& name) {
        // Searches again on each try, because a widget may appear or start showing only after an
        // earlier step has taken effect.
        return waitFor<Accessible>(20s, [&]() -> std::optional<Accessible> {
            const auto found = top.findAll([&](const Accessible& node) {
                return node.role() == role && node.name() == name && node.has(Accessible::State::showing);
            });
            if (found.empty()) return std::nullopt;
            return found.front();
        });
    };
    const auto signInButton = shown(*root, QStringLiteral("push button"), QStringLiteral("Iniciar sesión"));
    ASSERT_TRUE(signInButton) << "the home window offers no sign-in";
    ASSERT_TRUE(signInButton->doDefaultAction());
    const auto sheet = waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
        // Only the application's direct children are looked at, which are its windows, so a widget
        // of the same name deeper down does not count.
        for (const auto& window : root->children()) {
            if (window.name() == QStringLiteral("Inicia sesión")) return window;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(sheet) << "the sign-in sheet did not show";
    const auto send = shown(*sheet, QStringLiteral("push button"), QStringLiteral("Enviar código"));
    ASSERT_TRUE(send) << "the sheet offers no code";
    ASSERT_TRUE(send->doDefaultAction());
    // Codes are read in the order they were printed: one that a test left unread earlier would be
    // taken here in place of the new one.
    const QString code = standIns_->nextCode();

    // The code field, empty, once the sheet asks for the code.
    const auto codeField = shown(*sheet, QStringLiteral("text"), QString());
    ASSERT_TRUE(codeField) << "the sheet asks for no code";
    // Focusing takes an X window id, which comes with a TopLevel, so the sheet already found on
    // the accessibility bus is looked up again by its title.
    const auto window = waitFor<TopLevel>(10s, [&]() -> std::optional<TopLevel> {
        for (const auto& shownWindow : shownWindowsOf(program)) {
            if (shownWindow.title == "Inicia sesión") return shownWindow;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(window) << "the sign-in sheet is not a window of its own";
    desk_->focus(window->id);
    desk_->click(codeField->extents().center());
    desk_->typeDigits(code.toStdString());
    // No key follows the digits; the closing button coming into view is taken as the sign that the
    // code was accepted.
    const auto close = shown(*sheet, QStringLiteral("push button"), QStringLiteral("Cerrar"));
    keepScreenshot(screen_, QStringLiteral("signed-in"));
    ASSERT_TRUE(close) << "the sign-in did not finish";
    ASSERT_TRUE(close->doDefaultAction());
}

// Waits up to `limit` for the host's panel and answers it with Return. The panel is focused first
// so that the key goes there and not to the viewer, which openSession focused before.
void TwoPrograms::acceptOnTheHost(std::chrono::milliseconds limit) {
    const auto incoming = waitFor<TopLevel>(limit, [&] { return shownPanelOf(*host_); });
    keepScreenshot(screen_, QStringLiteral("1-incoming"));
    ASSERT_TRUE(incoming) << "the host showed no incoming panel";
    desk_->focus(incoming->id);
    desk_->pressKey("Return");
}

::testing::AssertionResult TwoPrograms::showsTheHostsScreen() const {
    desk_->paintBlocks();
    // The blocks lie two by two, so half of their common size is one block: an area 800 wide makes
    // 400 the width that each patch must stay below. session_ must be set by now.
    return showsShrunkBlocks(desk_->grab(session_->rect), blocks_.size() / 2);
}

// A minimised window counts as gone, since sessionWindows lists only viewable ones. With no
// session window to begin with, the answer is true at once.
bool TwoPrograms::sessionWindowsGoWithin(std::chrono::milliseconds limit) const {
    return waitFor<bool>(limit,
                         [&]() -> std::optional<bool> {
                             // An empty result makes waitFor try again, so a value, whatever it
                             // is, means the windows went in time.
                             if (!sessionWindows().empty()) return std::nullopt;
                             return true;
                         })
        .has_value();
}

std::vector<TopLevel> TwoPrograms::sessionWindows() const {
    std::vector<TopLevel> found;
    for (const auto& window : shownWindowsOf(*viewer_)) {
        // The viewer's home window is shown too, and the number in the title is what sets a
        // session window apart. startHost must have filled number_ before this is called.
        if (QString::fromStdString(window.title).contains(number_)) found.push_back(window);
    }
    return found;
}

std::vector<TopLevel> TwoPrograms::shownWindowsOf(const Program& program) const {
    std::vector<TopLevel> shown;
    for (auto& window : desk_->topLevels()) {
        // A window that names no process cannot be matched to a program and is left out, as is one
        // that is not viewable.
        if (window.viewable && window.pid && qint64(*window.pid) == program.pid())
            shown.push_back(std::move(window));
    }
    return shown;
}

std::optional<Accessible> TwoPrograms::accessibleOf(const Program& program) const {
    // A program joins the accessibility bus some time after it starts, so its process id is looked
    // for repeatedly.
    return waitFor<Accessible>(10s, [&] { return accessibility_->application(program.pid()); });
}

std::optional<TopLevel> TwoPrograms::shownPanelOf(const Program& program) const {
    for (const auto& window : shownWindowsOf(program)) {
        // The utility mark tells a panel from the program's ordinary windows; with several panels,
        // the first one listed is returned.
        if (window.utility) return window;
    }
    return std::nullopt;
}

void TwoPrograms::keepScreenshot(const QRect& area, const QString& name) const {
    desk_->grab(area).save(artefact(name + QStringLiteral(".png")));
}

QString TwoPrograms::artefact(const QString& name) const {
    return artefacts_ + QLatin1Char('/') + name;
}

QString TwoPrograms::homeOf(const QString& program) const {
    return root_.path() + QLatin1Char('/') + program;
}

// Starts the program with a home folder of its own under root_, named after `name`, so that host
// and viewer share no settings, data or cache. Starting again under the same name finds what the
// earlier run stored there, except the settings file, which is replaced.
std::unique_ptr<Program> TwoPrograms::startOrvane(const QString& name, const QString& server) const {
    const QString home = homeOf(name);
    QDir().mkpath(home + QStringLiteral("/.config/Orvane"));
    QFile settings(home + QStringLiteral("/.config/Orvane/Orvane.conf"));
    if (!settings.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the settings");
    settings.write(QStringLiteral("[General]\nserver=%1\n").arg(server).toUtf8());
    // Still belongs to the [General] section, as no other section has been opened since.
    if (!accountEmail_.isEmpty())
        settings.write(QStringLiteral("lastEmail=%1\n").arg(accountEmail_).toUtf8());
    // Closing writes out what is buffered, so the program started below reads the settings whole.
    settings.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("LANGUAGE"), language_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Shown to screen readers, as when a user has one running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // These may be set where the tests are run, and would otherwise be inherited by the program.
    for (const char* variable : {"OV_SYNTHETIC_SCREEN", "OV_DEMO", "QT_QPA_PLATFORMTHEME"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    return std::make_unique<Program>(QStringLiteral(OV_ORVANE), QStringList{}, environment,
                                     artefact(name + QStringLiteral(".log")));
}

QString TwoPrograms::nextTrayItem() {
    // Items of programs that ended go first.
    QString line;
    // Each call uses up one registration, so a program's item must be read before the next program
    // starts, or the two could be mixed up. A line "registered :1.42" gives ":1.42".
    do {
        line = tray_->readLine(20s);
    } while (!line.startsWith(QStringLiteral("registered ")));
    return line.section(QLatin1Char(' '), 1);
}

std::optional<QString> TwoPrograms::nextTrayNumber(QString* item) {
    const QString registered = nextTrayItem();
    // Handed over before the number is waited for, so the caller has the item even if no number
    // appears.
    if (item) *item = registered;
    return waitFor<QString>(20s, [&] { return trayNumber(registered); });
}

}  // namespace ov::testing
