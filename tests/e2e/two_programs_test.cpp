// Two Orvane programs on one desktop, driven only as a user drives them: a
// host and a viewer, each with a profile of its own, pointed at the local
// web and signalling stand-ins. The viewer types the host's number, the host
// accepts on its incoming panel, the viewer's session window shows the
// host's screen, and closing that window ends the session on the host.
// Screenshots and the programs' logs stay in two_programs/ in the test's
// build folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/program.hpp"
#include "tests/e2e/x_desk.hpp"
#include "tests/kit/support/xvfb_server.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

const QString kArtefacts = QStringLiteral("two_programs");

// Asks `probe` every 50 ms until it gives a value or `limit` passes; X and
// the programs' state are outside this process, so there is nothing to await.
template <typename Value>
std::optional<Value> waitFor(std::chrono::milliseconds limit,
                             const std::function<std::optional<Value>()>& probe) {
    const QDeadlineTimer deadline(limit);
    for (;;) {
        if (auto value = probe()) return value;
        if (deadline.hasExpired()) return std::nullopt;
        QThread::msleep(50);
    }
}

// The stand-ins of the web service and the signalling server on 127.0.0.1,
// started the way scripts/run starts them.
class StandIns {
public:
    explicit StandIns(const QString& folder) {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString seed = folder + QStringLiteral("/seed");
        const QString publicKey = folder + QStringLiteral("/public-key");
        write(seed, QByteArray(32, '\x5a').toHex());
        {
            // The web stand-in tells the signing key's public half, which
            // the signalling server needs before the web stand-in can know
            // the server's address.
            Program probe(QStringLiteral(OV_TEST_WEB), {QStringLiteral("0"), seed}, environment);
            probe.readLine(20s);
            write(publicKey, probe.readLine(20s).toUtf8());
        }
        signal_.emplace(QStringLiteral(OV_TEST_SERVER),
                        QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("0"), publicKey},
                        environment);
        const QString fingerprint = signal_->readLine(20s);
        const QString relay = signal_->readLine(20s);
        web_.emplace(QStringLiteral(OV_TEST_WEB),
                     QStringList{QStringLiteral("0"), seed, QStringLiteral("127.0.0.1"),
                                 relay.section(QLatin1Char(':'), -1), fingerprint},
                     environment);
        url_ = web_->readLine(20s);
    }

    const QString& url() const { return url_; }

private:
    static void write(const QString& path, const QByteArray& text) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text + '\n') < 0) {
            throw std::runtime_error("cannot write " + path.toStdString());
        }
    }

    std::optional<Program> signal_;
    std::optional<Program> web_;
    QString url_;
};

// One Orvane with a home folder and settings of its own, its output in the artefacts.
std::unique_ptr<Program> startOrvane(const QString& name, const QString& root, const QString& server) {
    const QString home = root + QLatin1Char('/') + name;
    QDir().mkpath(home + QStringLiteral("/.config/Orvane"));
    QFile settings(home + QStringLiteral("/.config/Orvane/Orvane.conf"));
    if (!settings.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the settings");
    settings.write(QStringLiteral("[General]\nserver=%1\n").arg(server).toUtf8());
    settings.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("es"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char* variable : {"OV_SYNTHETIC_SCREEN", "OV_DEMO", "QT_QPA_PLATFORMTHEME"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    return std::make_unique<Program>(QStringLiteral(OV_ORVANE), QStringList{}, environment,
                                     kArtefacts + QLatin1Char('/') + name + QStringLiteral(".log"));
}

// The number the tray item `item` shows in its tip, grouped as "123 456 789".
std::optional<QString> trayNumber(const QString& item) {
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"), item,
                 QStringLiteral("-o"), QStringLiteral("/StatusNotifierItem"), QStringLiteral("-m"),
                 QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")});
    if (!gdbus.waitForFinished(5000)) return std::nullopt;
    static const QRegularExpression number(QStringLiteral("Tu número: (\\d{3} \\d{3} \\d{3})"));
    const auto match = number.match(QString::fromUtf8(gdbus.readAllStandardOutput()));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

std::vector<TopLevel> shownWindowsOf(const XDesk& desk, qint64 pid) {
    std::vector<TopLevel> shown;
    for (auto& window : desk.topLevels()) {
        if (window.viewable && window.pid && qint64(*window.pid) == pid) shown.push_back(std::move(window));
    }
    return shown;
}

std::optional<TopLevel> shownPanelOf(const XDesk& desk, qint64 pid) {
    for (const auto& window : shownWindowsOf(desk, pid)) {
        if (window.utility) return window;
    }
    return std::nullopt;
}

void keepScreenshot(const XDesk& desk, const QRect& area, const QString& name) {
    desk.grab(area).save(kArtefacts + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The blocks the test shows on the host's screen: four colours no part of
// the program paints, two in each row.
const std::vector<QColor> kBlockColours = {QColor(0xE0, 0x20, 0x20), QColor(0x20, 0xC0, 0x40),
                                           QColor(0x20, 0x40, 0xE0), QColor(0xF0, 0xD0, 0x10)};

bool near(QRgb pixel, const QColor& colour) {
    constexpr int tolerance = 48;
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Where the widest patch of one colour lies in a picture, and how many of
// its pixels there are. The picture of the screen holds the session window,
// and so itself again, smaller: the smaller copies are left out.
struct Found {
    QRect bounds;
    int count = 0;
};

Found find(const QImage& picture, const QColor& colour) {
    struct Run {
        int y, x, width;
    };
    std::vector<Run> runs;
    int widest = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width();) {
            if (!near(line[x], colour)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width() && near(line[x], colour)) ++x;
            runs.push_back({y, start, x - start});
            widest = std::max(widest, x - start);
        }
    }
    Found found;
    for (const Run& run : runs) {
        if (run.width * 3 < widest * 2) continue;
        found.bounds = found.bounds.united(QRect(run.x, run.y, run.width, 1));
        found.count += run.width;
    }
    return found;
}

// Whether `picture` holds the blocks, shrunk: each colour as one filled
// patch narrower than the block itself, red left of green above blue left of
// yellow. A picture of the screen scaled into a window shows them so; the
// blocks themselves, seen through, would keep their size.
::testing::AssertionResult showsShrunkBlocks(const QImage& picture, const QSize& block) {
    std::vector<Found> found;
    for (const QColor& colour : kBlockColours) {
        found.push_back(find(picture, colour));
        const Found& patch = found.back();
        if (patch.count < 100) {
            return ::testing::AssertionFailure() << "colour " << colour.name().toStdString() << " is missing";
        }
        if (patch.count < patch.bounds.width() * patch.bounds.height() * 8 / 10) {
            return ::testing::AssertionFailure()
                   << "colour " << colour.name().toStdString() << " is scattered";
        }
        if (patch.bounds.width() >= block.width()) {
            return ::testing::AssertionFailure()
                   << "colour " << colour.name().toStdString() << " is not shrunk";
        }
    }
    const QPoint red = found[0].bounds.center(), green = found[1].bounds.center();
    const QPoint blue = found[2].bounds.center(), yellow = found[3].bounds.center();
    if (!(red.x() < green.x() && blue.x() < yellow.x() && red.y() < blue.y() && green.y() < yellow.y())) {
        return ::testing::AssertionFailure() << "the blocks are out of order";
    }
    return ::testing::AssertionSuccess();
}

TEST(TwoPrograms, AViewerConnectsToAHostThatAcceptsSeesItsScreenAndEndsTheSessionByClosingTheWindow) {
    int argc = 1;
    char name[] = "test_e2e_two_programs";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QDir().mkpath(kArtefacts);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());

    std::string error;
    const auto xServer = kit::testing::XvfbServer::start(error, "1920x1080x24");
    ASSERT_TRUE(xServer) << error;
    qputenv("DISPLAY", QByteArray::fromStdString(xServer->display()));
    const QRect screen(0, 0, 1920, 1080);
    // The keyring brings the private session bus both programs use.
    PrivateKeyring keyring;
    keyring.startUnlocked();
    Program tray(QStringLiteral(OV_TRAY_WATCHER), {}, QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(tray.readLine(10s), QStringLiteral("ready"));
    const StandIns standIns(root.path());

    const auto desk = XDesk::open(xServer->display());
    ASSERT_TRUE(desk);
    // The blocks sit in the screen's bottom left corner, where neither program puts a window.
    const QRect blocks(0, screen.height() - 270, 480, 270);
    desk->showBlocks(blocks, kBlockColours, 2);

    // The host first: the tray's first item is its own.
    const auto host = startOrvane(QStringLiteral("host"), root.path(), standIns.url());
    const QString item = tray.readLine(20s).section(QLatin1Char(' '), 1);
    const auto number = waitFor<QString>(20s, [&] { return trayNumber(item); });
    ASSERT_TRUE(number) << "the host shows no number in its tray";
    QString digits = *number;
    digits.remove(QLatin1Char(' '));

    // The viewer names the same service differently, so that its device is stored apart in the keyring.
    QString viewerServer = standIns.url();
    viewerServer.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    const auto viewer = startOrvane(QStringLiteral("viewer"), root.path(), viewerServer);
    // A user connects once the viewer has a number of its own too.
    const QString viewerItem = tray.readLine(20s).section(QLatin1Char(' '), 1);
    ASSERT_TRUE(waitFor<QString>(20s, [&] { return trayNumber(viewerItem); }))
        << "the viewer shows no number";
    const auto home = waitFor<TopLevel>(20s, [&]() -> std::optional<TopLevel> {
        for (const auto& window : shownWindowsOf(*desk, viewer->pid())) {
            if (window.title == "Orvane") return window;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(home) << "the viewer's home window did not show";
    desk->focus(home->id);
    desk->typeDigits(digits.toStdString());
    desk->pressKey("Return");

    const auto incoming = waitFor<TopLevel>(20s, [&] { return shownPanelOf(*desk, host->pid()); });
    keepScreenshot(*desk, screen, QStringLiteral("1-incoming"));
    ASSERT_TRUE(incoming) << "the host showed no incoming panel";
    desk->focus(incoming->id);
    desk->pressKey("Return");

    // The session window shows the host's screen, blocks included.
    const auto sessionWindows = [&] {
        std::vector<TopLevel> found;
        for (const auto& window : shownWindowsOf(*desk, viewer->pid())) {
            if (QString::fromStdString(window.title).contains(*number)) found.push_back(window);
        }
        return found;
    };
    const auto session = waitFor<TopLevel>(20s, [&]() -> std::optional<TopLevel> {
        const auto found = sessionWindows();
        if (found.empty()) return std::nullopt;
        return found.front();
    });
    ASSERT_TRUE(session) << "the viewer opened no session window";
    ASSERT_FALSE(session->rect.intersects(blocks)) << "the session window covers the blocks";
    const bool shown = waitFor<bool>(20s, [&]() -> std::optional<bool> {
                           desk->paintBlocks();
                           if (!showsShrunkBlocks(desk->grab(session->rect), blocks.size() / 2))
                               return std::nullopt;
                           return true;
                       }).has_value();
    keepScreenshot(*desk, screen, QStringLiteral("2-session"));
    keepScreenshot(*desk, session->rect, QStringLiteral("3-session-window"));
    EXPECT_TRUE(showsShrunkBlocks(desk->grab(session->rect), blocks.size() / 2));
    EXPECT_TRUE(shown);
    EXPECT_EQ(sessionWindows().size(), 1U);

    // The host shows its sharing panel while the session lasts, and hides it when the viewer closes the
    // window. Its place: the screen's top right corner, 16 from the right edge and 12 from the top.
    const auto sharing = waitFor<TopLevel>(10s, [&]() -> std::optional<TopLevel> {
        const auto panel = shownPanelOf(*desk, host->pid());
        if (!panel || panel->rect.right() != screen.right() - 16 || panel->rect.top() != 12)
            return std::nullopt;
        return panel;
    });
    ASSERT_TRUE(sharing) << "the host shows no sharing panel";
    desk->askToClose(session->id);
    const bool ended = waitFor<bool>(20s, [&]() -> std::optional<bool> {
                           if (shownPanelOf(*desk, host->pid())) return std::nullopt;
                           return true;
                       }).has_value();
    keepScreenshot(*desk, screen, QStringLiteral("4-closed"));
    EXPECT_TRUE(ended) << "the host still shows a panel";
    EXPECT_TRUE(sessionWindows().empty());
    EXPECT_TRUE(host->running());
    EXPECT_TRUE(viewer->running());
}

}  // namespace
}  // namespace ov::testing
