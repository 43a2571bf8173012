// A program started while its web service cannot be reached says so where
// it shows its state, for as long as the service stays away.
#include "tests/e2e/two_programs.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// A port of 127.0.0.1 on which nothing listens: one just given up.
quint16 closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

TEST_F(TwoPrograms, AProgramWhoseWebServiceIsNotThereSaysItIsOffline) {
    const quint16 port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    host_ = startOrvane(QStringLiteral("host"), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    const QString item = nextTrayItem();

    // The tray's state line names the failure, and still does after the
    // program's first retries.
    QString tip;
    const auto offline = waitFor<QString>(20s, [&]() -> std::optional<QString> {
        tip = trayTip(item).value_or(QString());
        if (!tip.contains(QStringLiteral("Sin conexión: "))) return std::nullopt;
        return tip;
    });
    ASSERT_TRUE(offline) << "the tray says " << tip.toStdString();
    EXPECT_FALSE(offline->contains(QStringLiteral("Conectando…")));
    QThread::sleep(20);
    // Read once more, however long the busy program takes to give its tip.
    const auto later = waitFor<QString>(20s, [&] { return trayTip(item); });
    ASSERT_TRUE(later) << "the tray item gives no tip";
    EXPECT_TRUE(later->contains(QStringLiteral("Sin conexión: "))) << later->toStdString();

    // So does this computer's card in the home window.
    const auto program = accessibleOf(*host_);
    ASSERT_TRUE(program);
    const auto pill = waitFor<Accessible>(
        10s, [&] { return program->find(QStringLiteral("label"), QStringLiteral("Sin conexión")); });
    keepScreenshot(screen_, QStringLiteral("offline"));
    EXPECT_TRUE(pill) << "the home window does not say it is offline";
    EXPECT_FALSE(program->find(QStringLiteral("label"), QStringLiteral("Conectando…")));
}

}  // namespace
}  // namespace ov::testing
