#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/e2e/accessible.hpp"
#include "tests/e2e/program.hpp"
#include "tests/e2e/stand_ins.hpp"
#include "tests/e2e/x_desk.hpp"
#include "tests/kit/support/xvfb_server.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::testing {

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

// The tip of the tray item `item` as the tray register reads it (title,
// number line, state line); none when it cannot be read.
std::optional<QString> trayTip(const QString& item);

// Two Orvane programs on one desktop, driven only as a user drives them: a
// host and a viewer, each with a home folder and profile of its own, pointed
// at the local web and signalling stand-ins, on an X server without a
// window manager, with a private keyring, session bus, tray register (unless
// a test goes without) and accessibility bus, through which both programs
// show their widgets.
// The screen's bottom left corner shows coloured blocks, where neither
// program puts a window. Screenshots and the programs' logs stay in
// two_programs/<test name>/ in the test's build folder.
class TwoPrograms : public ::testing::Test {
    // Declared first, so that they end after the programs that use them.
    std::unique_ptr<QCoreApplication> application_;
    QTemporaryDir root_;
    QString artefacts_;
    std::unique_ptr<kit::testing::XvfbServer> xServer_;
    std::unique_ptr<PrivateKeyring> keyring_;
    std::unique_ptr<Program> tray_;
    std::unique_ptr<Program> accessibilityLauncher_;
    std::unique_ptr<StandIns> standIns_;

protected:
    void SetUp() override;

    // Starts the host, then the viewer, and waits for each to show its
    // number in the tray.
    void startPrograms();
    // Starts the host alone and waits for it to show its number in the tray.
    void startHost();
    // The viewer types the host's number into its home window, the host
    // accepts on its incoming panel, and the viewer's one session window
    // shows the host's screen, blocks included (session_).
    void openSession();
    // Waits for the host's incoming panel, up to `limit`, and accepts on it
    // as its user does.
    void acceptOnTheHost(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Signs the program in to the account of accountEmail_ through its home
    // window and sign-in sheet, as a user does: the address is the one the
    // sheet remembers, the code the one the web service mails.
    void signIn(const Program& program);
    // Starts the host again on its home folder, after it ended: the same
    // computer, with the same number, comes back.
    void startHostAgain();

    // The viewer's shown windows titled with the host's number.
    std::vector<TopLevel> sessionWindows() const;
    // Whether the session window shows the host's screen now, blocks included.
    ::testing::AssertionResult showsTheHostsScreen() const;
    // Whether every session window is gone within `limit`.
    bool sessionWindowsGoWithin(std::chrono::milliseconds limit) const;
    std::vector<TopLevel> shownWindowsOf(const Program& program) const;
    // The program's floating panel, if it shows one.
    std::optional<TopLevel> shownPanelOf(const Program& program) const;
    // The root of the program's accessibility tree, once it has joined the bus.
    std::optional<Accessible> accessibleOf(const Program& program) const;
    void keepScreenshot(const QRect& area, const QString& name) const;
    // Where a test's own files go.
    QString artefact(const QString& name) const;
    // The home folder of the program started as "host" or "viewer".
    QString homeOf(const QString& program) const;
    // Starts a program with a home folder of its own, whose settings name
    // the web service at `server`.
    std::unique_ptr<Program> startOrvane(const QString& name, const QString& server) const;
    // The tray register's next item: the one of the program started last.
    QString nextTrayItem();
    // The web service's address, the one the programs' settings name.
    const QString& serviceUrl() const { return standIns_->url(); }

    const QRect screen_{0, 0, 1920, 1080};
    // Below the session window, which opens at 1280 × 820 in the top left corner.
    const QRect blocks_{0, 1080 - 240, 480, 240};
    std::unique_ptr<XDesk> desk_;
    std::optional<AccessibilityBus> accessibility_;
    std::unique_ptr<Program> host_;
    std::unique_ptr<Program> viewer_;
    QString number_;        // the host's, grouped as "123 456 789"
    QString hostTrayItem_;  // the bus name and path of the host's tray item
    // Set before SetUp: whether the desktop has a tray register.
    bool withTray_ = true;
    // The language the programs are started in: LANGUAGE's value.
    QString language_ = QStringLiteral("es");
    // Set before the programs start, both remember it as the address they
    // last signed in with.
    QString accountEmail_;
    std::optional<TopLevel> session_;

private:
    // The number the tray register's next item shows, once it shows one; `item`
    // receives that item's bus name.
    std::optional<QString> nextTrayNumber(QString* item = nullptr);
};

}  // namespace ov::testing
