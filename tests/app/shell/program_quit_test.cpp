// The program itself, started as a user starts it, while its server never
// answers: quitting does not wait for the server, the profile is free for
// the next start at once, and a start whose first instance does not answer
// says why instead of ending without a word.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/process/checked_program.hpp"
#include "testing/web_fixture/web_fixture.hpp"
#include "tests/e2e/x_desk.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;
using ov::testing::CheckedProgram;
using ov::testing::TopLevel;

// A server on a UDP port of 127.0.0.1 that swallows every datagram and
// answers none: the engine's host dials it and waits for the handshake.
class SilentServer {
public:
    SilentServer() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() {
        if (socket_ >= 0) ::close(socket_);
    }

    quint16 port() const { return port_; }

    // How many endpoints have dialled it so far: each registration of an
    // engine host dials from a port of its own.
    std::size_t callers() {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        char datagram[2048];
        while (::recvfrom(socket_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from),
                          &length) >= 0) {
            callers_.insert(ntohs(from.sin_port));
            length = sizeof from;
        }
        return callers_.size();
    }

private:
    const int socket_;
    quint16 port_ = 0;
    std::set<quint16> callers_;
};

class ProgramQuit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NE(server.port(), 0);
        ASSERT_TRUE(web.listening());
        keyring.startUnlocked();
        // A fingerprint no handshake gets far enough to compare.
        web.service().setRelay(ov::testing::RelayAddress{QStringLiteral("127.0.0.1"), server.port(),
                                                         QString(64, QLatin1Char('a'))});
        desk = ov::testing::XDesk::open(qEnvironmentVariable("DISPLAY").toStdString());
        ASSERT_TRUE(desk);
        const QString settings = folder.filePath(QStringLiteral("config/Orvane"));
        ASSERT_TRUE(QDir().mkpath(settings));
        QFile file(settings + QStringLiteral("/Orvane.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[General]\nserver=%1\n").arg(web.baseUrl().toString()).toUtf8());
    }

    // Starts the program on this test's profile; both its output streams go
    // to its log, `logs` of this test's folder.
    std::unique_ptr<CheckedProgram> startOrvane() {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable(*entry);
            if (variable.starts_with("XDG_CONFIG_HOME=") || variable.starts_with("LANGUAGE=") ||
                variable.starts_with("OV_DEMO"))
                continue;
            environment.push_back(variable);
        }
        environment.push_back("XDG_CONFIG_HOME=" + folder.filePath(QStringLiteral("config")).toStdString());
        environment.push_back("LANGUAGE=es");
        const QString log = folder.filePath(QStringLiteral("orvane-%1.log").arg(++starts));
        logs.push_back(log);
        return std::make_unique<CheckedProgram>(
            ov::testing::Launch{.argv = {OV_ORVANE}, .environment = environment, .log = log.toStdString()});
    }

    // Runs the event loop, where the web service answers, until the silent
    // server has been dialled by `count` engine hosts in all.
    bool dialledBy(std::size_t count) {
        return QTest::qWaitFor([&] { return server.callers() >= count; }, 60000);
    }

    // The shown top-level window of `program` titled `title`, once there is one.
    std::optional<TopLevel> shownWindow(CheckedProgram& program, const std::string& title) {
        std::optional<TopLevel> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const TopLevel& window : desk->topLevels()) {
                    if (window.pid == std::uint32_t(program.pid()) && window.viewable &&
                        window.title == title)
                        found = window;
                }
                return found.has_value();
            },
            30000);
        return found;
    }

    bool showsNoWindow(CheckedProgram& program) {
        return QTest::qWaitFor(
            [&] {
                for (const TopLevel& window : desk->topLevels()) {
                    if (window.pid == std::uint32_t(program.pid()) && window.viewable) return false;
                }
                return true;
            },
            30000);
    }

    // The milliseconds `program` takes to end after `quit`, up to `limit`;
    // none when it still runs then. Its status must be 0.
    std::optional<qint64> quitTime(CheckedProgram& program, const std::function<void()>& quit,
                                   std::chrono::milliseconds limit) {
        QElapsedTimer clock;
        clock.start();
        quit();
        const std::optional<int> status = program.wait(limit);
        if (!status) return std::nullopt;
        EXPECT_EQ(*status, 0);
        return clock.elapsed();
    }

    static std::string contents(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll().toStdString();
    }

    // What ended within this bound ended without waiting for the engine's
    // start to give up on the silent server, however loaded the machine.
    static constexpr std::chrono::milliseconds quitLimit{5000};

    QTemporaryDir folder;
    SilentServer server;
    ov::testing::WebFixture web;
    ov::testing::PrivateKeyring keyring;
    std::unique_ptr<ov::testing::XDesk> desk;
    int starts = 0;
    std::vector<QString> logs;
};

TEST_F(ProgramQuit, QuittingWhileTheServerHoldsTheStartEndsTheProgramAndItStartsAgain) {
    struct Way {
        const char* name;
        std::function<void(CheckedProgram&)> quit;
    };
    const Way ways[] = {
        {"SIGTERM", [](CheckedProgram& program) { ::kill(program.pid(), SIGTERM); }},
        {"Ctrl+Q in the home window",
         [this](CheckedProgram& program) {
             const auto home = shownWindow(program, "Orvane");
             ASSERT_TRUE(home) << "no home window";
             desk->focus(home->id);
             desk->pressKeys({"Control_L", "q"});
         }},
    };
    std::size_t dialled = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each start on the one profile: the one before let go of it.
        auto orvane = startOrvane();
        ASSERT_TRUE(dialledBy(++dialled)) << contents(logs.back());
        ASSERT_TRUE(shownWindow(*orvane, "Orvane"));
        const auto took = quitTime(
            *orvane, [&] { way.quit(*orvane); }, quitLimit);
        EXPECT_TRUE(took) << "still running " << quitLimit.count() << " ms after the quit\n"
                          << contents(logs.back());
        if (took) std::printf("%s: quit in %lld ms\n", way.name, static_cast<long long>(*took));
    }
}

TEST_F(ProgramQuit, AStartWhileTheFirstInstanceEndsTakesTheProfileOver) {
    auto first = startOrvane();
    ASSERT_TRUE(dialledBy(1)) << contents(logs.back());
    ASSERT_TRUE(shownWindow(*first, "Orvane"));
    ::kill(first->pid(), SIGTERM);
    // Its windows are gone; the process ends without waiting for the server.
    ASSERT_TRUE(showsNoWindow(*first));

    auto second = startOrvane();
    EXPECT_TRUE(first->wait(quitLimit)) << contents(logs.front());
    EXPECT_TRUE(shownWindow(*second, "Orvane")) << contents(logs.back());
    EXPECT_TRUE(dialledBy(2)) << contents(logs.back());
    EXPECT_TRUE(second->running()) << contents(logs.back());
}

TEST_F(ProgramQuit, AStartWhoseFirstInstanceDoesNotAnswerSaysWhy) {
    auto first = startOrvane();
    ASSERT_TRUE(shownWindow(*first, "Orvane"));
    // Stopped, it holds the profile and answers nothing, as a hung one.
    ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);

    auto second = startOrvane();
    const auto notice = shownWindow(*second, "Orvane");
    ::kill(first->pid(), SIGCONT);
    ASSERT_TRUE(notice) << "the second start shows nothing\n" << contents(logs.back());
    const std::string said = contents(logs.back());
    EXPECT_NE(said.find("does not answer"), std::string::npos) << said;
    EXPECT_NE(said.find("process " + std::to_string(first->pid())), std::string::npos) << said;
    // Closed, the notice ends the second start, which fails.
    desk->askToClose(notice->id);
    EXPECT_EQ(second->wait(10s), 1);
}

}  // namespace
}  // namespace ov::app::testing
