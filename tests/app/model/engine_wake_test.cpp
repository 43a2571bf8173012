// The engine's wake request waits up to 15 s for the signalling server's
// answer. Quitting must not wait for it: the program's end waits only for
// the work of the global thread pool.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QThreadPool>
#include <QUdpSocket>

#include "app/model/wake_sender.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::app {
namespace {

TEST(EngineWake, AWakeWaitingForItsAnswerDoesNotHoldUpTheProgramsEnd) {
    services::qtApplication();
    // A server that never answers.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    [[maybe_unused]] QCoro::Task<std::optional<QString>> waking =
        sendEngineWake(services::api::Relay{.host = QStringLiteral("127.0.0.1"),
                                            .port = silent.localPort(),
                                            .certSha256 = QString(64, QLatin1Char('0'))},
                       QStringLiteral("wake-token"));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(2000));
}

}  // namespace
}  // namespace ov::app
