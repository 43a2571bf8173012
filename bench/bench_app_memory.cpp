// What the program a user runs keeps of the memory its sessions used. The
// orvane program runs as a host on the local stand-ins of the web service
// and the signalling server, on a private X server whose whole screen a
// client keeps changing, as `scripts/run` starts it; an engine viewer in a
// process of its own, registered with the web service as a computer of its
// own, then opens 20 sessions one after the other: each is accepted on the
// host's incoming panel, receives video for a moment and is closed by the
// viewer. The host's resident memory is read once it is online and has
// settled, again a moment after the last session has ended, and once more
// after the host has then sat idle for some minutes: memory can come back
// with nothing running (the kernel filling ranges the program gave back with
// huge pages).
// Prints one JSON line: sessions, rss_idle_mib, rss_after_mib,
// rss_after_mib_over_idle, idle_wait_s, rss_after_wait_mib and
// rss_after_wait_mib_over_idle.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

#include "app/host/session_video.hpp"
#include "services/web/remote_api.hpp"
#include "testing/glass/moving_picture.hpp"
#include "testing/peers/viewer_process.hpp"
#include "tests/e2e/two_programs.hpp"
#include "tests/support/await_task.hpp"
#include "tests/support/resident_memory.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

constexpr int session_count = 20;
// What each session receives before the viewer closes it: about half a second of video.
constexpr std::size_t frames_per_session = 30;
// How long the host is left alone once online, and after the last session.
constexpr auto settle_time = 5s;
// How long the host then sits idle before the last reading. What fills
// returned ranges again is the kernel's huge-page daemon (khugepaged): as set
// by default (/sys/kernel/mm/transparent_hugepage/khugepaged) it wakes every
// 10 s and scans 4096 pages, 16 MiB of the ranges marked for huge pages, in
// turn over every process on the machine that has such ranges. A pass over
// them all takes 20 s on a quiet machine, where the creep shows within a
// minute; six minutes cover a pass over 576 MiB of such ranges, what a
// machine also running encoders and browsers can have.
constexpr auto idle_wait = 6min;

// Forked by main before anything here starts a thread; counts the frames it receives.
ViewerProcess* viewer = nullptr;
std::atomic<std::size_t> frames_received{0};

double mib(std::size_t bytes) {
    if (bytes == 0) throw std::runtime_error("the host's resident size cannot be read");
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Paints a picture that changes all over the screen of `display`, at the
// host's capture rate, on a thread of its own until it goes.
class MovingScreen {
public:
    explicit MovingScreen(const std::string& display) : painter_(MovingPicturePainter::open(display)) {
        if (!painter_) throw std::runtime_error("no moving picture on " + display);
        painting_ = std::jthread([this](const std::stop_token& stop) {
            constexpr auto period = std::chrono::nanoseconds(1'000'000'000 / app::sessionCaptureFps);
            auto next = std::chrono::steady_clock::now();
            for (std::uint32_t number = 1; !stop.stop_requested(); ++number) {
                painter_->paint(number);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }

private:
    std::unique_ptr<MovingPicturePainter> painter_;
    std::jthread painting_;  // last: stopped before the painter goes
};

class AppMemory : public TwoPrograms {
protected:
    // The grant of a session to the host for the viewer's session key, as
    // the viewer's computer asks the web service for it.
    ViewerGrant grantFor(const proto::PublicKey& viewerKey) {
        QString target = number_;
        target.remove(QLatin1Char(' '));
        const auto grant = await(api_->anonymousSession(
            identity_, target,
            QByteArray(reinterpret_cast<const char*>(viewerKey.data()), viewerKey.size())));
        if (!grant.ok() || !grant->hostKey) throw std::runtime_error("the web service granted no session");
        const QByteArray hostKey = QByteArray::fromBase64(
            grant->hostKey->toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        ViewerGrant granted{grant->token.toStdString(), {}};
        if (hostKey.size() != static_cast<qsizetype>(granted.host_key.size()))
            throw std::runtime_error("the host's key is not 32 bytes");
        std::copy(hostKey.begin(), hostKey.end(), granted.host_key.begin());
        return granted;
    }

    // The viewer's computer registers with the web service and learns its server.
    client::ServerInfo registerViewer() {
        network_ = std::make_unique<QNetworkAccessManager>();
        api_ = std::make_unique<services::RemoteAPI>(*network_, QUrl(serviceUrl()), std::nullopt);
        const auto registration =
            await(api_->registerAnonymous(QStringLiteral("Banco"), QStringLiteral("bench (1)")));
        if (!registration.ok()) throw std::runtime_error("the viewer's computer could not register");
        identity_ = {registration->device.id, registration->secret, registration->device.remoteId};
        const auto relay = await(api_->relay());
        if (!relay.ok()) throw std::runtime_error("the web service names no server");
        return {relay->host.toStdString(), relay->port, relay->certSha256.toStdString()};
    }

    // One session: asked for, accepted on the host, some video, closed by the
    // viewer; returns once the host shows no panel for it any more.
    void oneSession(const client::ServerInfo& server) {
        const std::size_t before = frames_received.load();
        viewer->begin_connect(server, false, [this](const proto::PublicKey& key) { return grantFor(key); });
        ASSERT_NO_FATAL_FAILURE(acceptOnTheHost());
        viewer->wait_connected(false);
        ASSERT_TRUE(waitFor<bool>(20s, [&]() -> std::optional<bool> {
            if (frames_received.load() - before < frames_per_session) return std::nullopt;
            return true;
        })) << "the session brought no video";
        viewer->close();
        ASSERT_TRUE(waitFor<bool>(20s, [&]() -> std::optional<bool> {
            if (shownPanelOf(*host_)) return std::nullopt;
            return true;
        })) << "the host still shows its sharing panel";
    }

private:
    // Made once the fixture's application is there.
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<services::RemoteAPI> api_;
    services::DeviceIdentity identity_;
};

TEST_F(AppMemory, TheHostProgramGivesBackWhatItsSessionsUsed) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    std::this_thread::sleep_for(settle_time);
    const double idle = mib(resident_bytes(static_cast<pid_t>(host_->pid())));

    const client::ServerInfo server = registerViewer();
    {
        MovingScreen screen(qEnvironmentVariable("DISPLAY").toStdString());
        for (int session = 0; session < session_count; ++session) {
            ASSERT_NO_FATAL_FAILURE(oneSession(server)) << "session " << session + 1;
        }
    }
    std::this_thread::sleep_for(settle_time);
    const double after = mib(resident_bytes(static_cast<pid_t>(host_->pid())));
    std::this_thread::sleep_for(idle_wait);
    const double afterWait = mib(resident_bytes(static_cast<pid_t>(host_->pid())));
    std::printf(
        "{\"name\":\"app_memory\",\"sessions\":%d,\"rss_idle_mib\":%.1f,\"rss_after_mib\":%.1f,"
        "\"rss_after_mib_over_idle\":%.1f,\"idle_wait_s\":%lld,\"rss_after_wait_mib\":%.1f,"
        "\"rss_after_wait_mib_over_idle\":%.1f}\n",
        session_count, idle, after, after - idle,
        static_cast<long long>(std::chrono::seconds(idle_wait).count()), afterWait, afterWait - idle);
}

}  // namespace
}  // namespace ov::testing

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Forked before the desk, the programs and their buses start threads here.
    ov::testing::ViewerProcess process(
        [](std::uint64_t, std::chrono::steady_clock::time_point) { ++ov::testing::frames_received; });
    ov::testing::viewer = &process;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
