#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/synthetic_video.hpp"
#include "tests/client/network/viewer_received.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using client::RecordingDelegate;
using Clock = std::chrono::steady_clock;

// A frame the host sends first in a session, which must be a keyframe.
proto::VideoFrame keyframe_of(std::uint64_t sequence, std::size_t size) {
    proto::VideoFrame frame = frame_of(sequence, size);
    frame.keyframe = true;
    return frame;
}

std::vector<std::uint64_t> shown_sequences(const RecordingDelegate& viewer) {
    std::vector<std::uint64_t> sequences;
    for (const auto& event : viewer.of_kind("frame")) sequences.push_back(event.frame->sequence);
    return sequences;
}

TEST(HostileNetwork, ADirectSessionAcross100MsAnd2PercentLossCarriesFramesAndFilesBothWays) {
    OV_POOR_NETWORK_TEST();
    ScratchFolder scratch;
    const std::string upload = patterned(20 * mib, 1);
    const std::string download = patterned(20 * mib, 2);
    const auto upload_path = scratch.write("salida/subida.bin", upload);
    scratch.write("compartida/bajada.bin", download);
    std::filesystem::create_directories(scratch / "recibidos");

    PoorNetwork net({.delay = 50ms, .jitter = 5ms, .loss = 0.02});
    net.delegate->files_folder = (scratch / "recibidos").string();
    net.delegate->shared_root = (scratch / "compartida").string();

    // The handshake fits in the direct window, even with its packets lost now and then.
    ASSERT_TRUE(net.connect_through().ok());
    const auto connected = net.viewer_delegate->wait_for("connected", 25s);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected->flag) << "the session went through the relay";
    ASSERT_TRUE(net.delegate->wait_for("connected session-7"));

    // Every frame the host took arrives, in order.
    FrameFeed feed(net.host, 30'000);
    std::this_thread::sleep_for(2s);
    feed.stop();
    const auto taken = feed.taken();
    ASSERT_GE(taken.size(), 10u);
    EXPECT_TRUE(
        eventually([&] { return shown_sequences(*net.viewer_delegate).size() >= taken.size(); }, 20s));
    EXPECT_EQ(shown_sequences(*net.viewer_delegate), taken);

    // 20 MiB each way at once, byte-exact.
    ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 10s));
    ASSERT_TRUE(net.viewer->send_files({upload_path.string()}).ok());
    ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
    const auto uploaded = net.viewer_delegate->wait_for("files_finished", 120s);
    const auto downloaded = net.viewer_delegate->wait_for("download_finished", 120s);
    ASSERT_TRUE(uploaded);
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(uploaded->error, std::nullopt);
    EXPECT_EQ(downloaded->error, std::nullopt);
    EXPECT_TRUE(scratch.read("recibidos/subida.bin") == upload) << "the uploaded file differs";
    EXPECT_TRUE(scratch.read("descargas/bajada.bin") == download) << "the downloaded file differs";
    EXPECT_GT(net.direct_path.up_counts().lost, 0u);
    EXPECT_GT(net.direct_path.down_counts().lost, 0u);
}

TEST(HostileNetwork, ASessionOutlivesA3SecondBurstOf30PercentLossAndItsFramesResume) {
    OV_POOR_NETWORK_TEST();
    // Now and then a datagram comes late or twice, as on a busy Wi-Fi.
    const Impairment calm{.delay = 20ms, .jitter = 2ms, .reorder = 0.01, .duplicate = 0.01};
    PoorNetwork net(calm);
    ASSERT_NO_FATAL_FAILURE(net.hold_session());

    FrameFeed feed(net.host, 10'000);
    std::this_thread::sleep_for(1s);
    Impairment burst = calm;
    burst.loss = 0.3;
    net.set_link(burst);
    std::this_thread::sleep_for(3s);
    net.set_link(calm);
    const std::size_t before_calm = feed.taken().size();
    // Frames taken after the burst reach the viewer soon after it.
    EXPECT_TRUE(eventually(
        [&] {
            const auto taken = feed.taken();
            return taken.size() > before_calm && shown_sequences(*net.viewer_delegate).size() > before_calm;
        },
        5s));
    feed.stop();
    const auto taken = feed.taken();
    EXPECT_TRUE(
        eventually([&] { return shown_sequences(*net.viewer_delegate).size() >= taken.size(); }, 10s));
    EXPECT_EQ(shown_sequences(*net.viewer_delegate), taken);
    EXPECT_TRUE(net.viewer_delegate->of_kind("closed").empty());
    for (const auto& line : net.delegate->lines()) EXPECT_FALSE(line.starts_with("disconnected")) << line;
    EXPECT_GT(net.direct_path.down_counts().lost, 0u);
    EXPECT_GT(net.direct_path.down_counts().reordered, 0u);
    EXPECT_GT(net.direct_path.down_counts().duplicated, 0u);
}

TEST(HostileNetwork, OnALinkSlowerThanTheVideoFramesArriveWithBoundedAgeAndKeepComing) {
    OV_POOR_NETWORK_TEST();
    // 100 KB frames at 30 per second need 24 Mbit/s; the link carries 10.
    auto arrivals = std::make_shared<FrameArrivals>();
    PoorNetwork net({.delay = 10ms, .rate_bps = 10'000'000}, arrivals);
    ASSERT_NO_FATAL_FAILURE(net.hold_session());

    FrameFeed feed(net.host, 100'000);
    std::this_thread::sleep_for(5s);
    feed.stop();
    const auto taken_at = feed.taken_at();
    ASSERT_TRUE(eventually([&] { return arrivals->arrived().size() >= taken_at.size(); }, 30s))
        << "frames the host took never arrived";

    // Queued without bound, the frames of the last second would arrive
    // seconds late; each one takes 80 ms on the link.
    Clock::duration oldest{};
    const auto arrived = arrivals->arrived();
    for (const auto& [sequence, at] : taken_at) oldest = std::max(oldest, arrived.at(sequence) - at);
    EXPECT_LT(oldest, 1500ms);
    // Frames go on arriving as fast as the link lets them, not only the first
    // ones: at least one a second after the first second.
    const auto second = taken_at.begin()->second + 1s;
    const auto later =
        std::count_if(taken_at.begin(), taken_at.end(), [&](const auto& t) { return t.second > second; });
    EXPECT_GE(later, 4);
    EXPECT_EQ(shown_sequences(*arrivals), feed.taken());
}

TEST(HostileNetwork, WithTheDirectPathBlockedTheViewerTakesTheRelayAfterTheDirectWindow) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net({.delay = 10ms});
    net.direct_path.set_both({.loss = 1.0});

    ASSERT_TRUE(net.connect_through().ok());
    ASSERT_TRUE(net.viewer_delegate->wait_for("status", 10s, 3));
    const auto direct_tried = Clock::now();
    const auto relay = net.viewer_delegate->wait_for("status", 10s, 4);
    const auto waited = Clock::now() - direct_tried;
    ASSERT_TRUE(relay);
    EXPECT_EQ(net.viewer_delegate->of_kind("status")[2].text, "Abriendo conexión directa…");
    EXPECT_EQ(relay->text, "Conectando a través del servidor…");
    // The whole 2.5 s window, and then the relay well before twice that; a
    // busy machine may add to the measure, never take from it.
    EXPECT_GE(waited, 2400ms);
    EXPECT_LT(waited, 5000ms);

    const auto connected = net.viewer_delegate->wait_for("connected");
    ASSERT_TRUE(connected);
    EXPECT_FALSE(connected->flag);
    EXPECT_TRUE(net.delegate->wait_for("connected session-7 relayed"));
    ASSERT_TRUE(net.host.send_frame(keyframe_of(1, 50'000)));
    const auto frame = net.viewer_delegate->wait_for("frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame->frame, keyframe_of(1, 50'000));
    // The viewer did try the direct path; nothing came back on it.
    EXPECT_GT(net.direct_path.up_counts().offered, 0u);
    EXPECT_EQ(net.direct_path.down_counts().offered, net.direct_path.down_counts().lost);
}

TEST(HostileNetwork, ALinkCutBeyondTheIdleTimeoutEndsBothSidesWithTheirReasonsAndNothingHangs) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net({.delay = 10ms});
    ASSERT_NO_FATAL_FAILURE(net.hold_session());

    const auto cut = Clock::now();
    net.set_link({.loss = 1.0});
    // The viewer hears nothing for 10 s.
    const auto closed = net.viewer_delegate->wait_for("closed", 15s);
    const auto viewer_after = Clock::now() - cut;
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->text, "conexión perdida: el otro equipo no responde");
    EXPECT_TRUE(net.viewer->connection_lost());
    EXPECT_GE(viewer_after, 9500ms);
    EXPECT_LE(viewer_after, 12s);

    // The host gives its viewer up after 15 s without a message from it,
    // before QUIC would give the connection up (20 s after the last packet).
    const auto gone = net.delegate->wait_for("disconnected session-7 ", 15s);
    const auto host_after = Clock::now() - cut;
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, "disconnected session-7 conexión perdida: el otro equipo no responde");
    EXPECT_GE(host_after, 14s);
    EXPECT_LE(host_after, 20s);
    EXPECT_FALSE(net.host.has_viewer());

    // With the link back, the same engines hold a new session.
    net.set_link({.delay = 10ms});
    ASSERT_TRUE(net.connect_through("session-8").ok());
    ASSERT_TRUE(net.viewer_delegate->wait_for("connected", 10s, 2));
    EXPECT_TRUE(net.delegate->wait_for("connected session-8"));
}

// What this process holds, as the system counts it.
struct Footprint {
    std::size_t fds = 0;
    std::size_t threads = 0;
    // What the C allocator has handed out and not had back. Unlike the
    // resident size, it leaves out what the allocator keeps free for reuse
    // and the stacks the C library keeps of ended threads, which depend on
    // how the threads happened to overlap on a busy machine.
    std::size_t allocated_kib = 0;
};

Footprint footprint() {
    Footprint now;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++now.fds;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) now.threads = std::stoul(line.substr(8));
    }
    const struct mallinfo2 heap = ::mallinfo2();
    now.allocated_kib = (heap.uordblks + heap.hblkhd) / 1024;
    return now;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool allocated_is_meaningful = false;  // the sanitizer has an allocator of its own
#else
constexpr bool allocated_is_meaningful = true;
#endif

TEST(HostileNetwork, AHundredSessionsInARowLeaveNoDescriptorsThreadsOrMemoryBehind) {
    OV_POOR_NETWORK_TEST();
    const auto viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines(viewer_delegate);
    // An ended session's connections linger for a few seconds (QUIC's
    // closing period, the host's path-opening dials).
    const auto settle = [] { std::this_thread::sleep_for(6s); };
    Footprint after_10;
    // Ninety sessions that each kept 46 KiB or more exceed this.
    constexpr std::size_t allowed_growth_kib = 4096;
    // What lingers after the hundredth session is waited for as long as a
    // busy machine may need; what stays is what the ninety sessions left.
    const auto within_after_10 = [&after_10](const Footprint& now) {
        return now.fds <= after_10.fds && now.threads <= after_10.threads &&
               (!allocated_is_meaningful || now.allocated_kib <= after_10.allocated_kib + allowed_growth_kib);
    };
    for (std::size_t n = 1; n <= 100; ++n) {
        const std::string sid = "session-" + std::to_string(n);
        SCOPED_TRACE(sid);
        engines.viewer->set_force_relay(n % 2 == 0);
        ASSERT_TRUE(engines.viewer
                        ->connect(engines.server_info(),
                                  engines.grant(sid, engines.viewer->new_session_key()),
                                  engines.identity.public_key)
                        .ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected", 10s, n));
        ASSERT_TRUE(engines.delegate->wait_for("connected " + sid + " "));
        ASSERT_TRUE(engines.host.send_frame(keyframe_of(n, 2'000)));
        ASSERT_TRUE(viewer_delegate->wait_for("frame", 10s, n));
        engines.viewer->close();
        const auto ended = engines.delegate->wait_for("disconnected " + sid + " ");
        ASSERT_TRUE(ended);
        EXPECT_EQ(*ended, "disconnected " + sid + " la otra persona cerró la sesión");
        if (n == 10) {
            settle();
            after_10 = footprint();
        }
    }
    Footprint after_100 = footprint();
    for (const auto give_up = Clock::now() + 60s; !within_after_10(after_100) && Clock::now() < give_up;) {
        std::this_thread::sleep_for(100ms);
        after_100 = footprint();
    }
    EXPECT_LE(after_100.fds, after_10.fds);
    EXPECT_LE(after_100.threads, after_10.threads);
    if (allocated_is_meaningful) {
        EXPECT_LE(after_100.allocated_kib, after_10.allocated_kib + allowed_growth_kib);
    }
    RecordProperty("allocated_kib_after_10", static_cast<int>(after_10.allocated_kib));
    RecordProperty("allocated_kib_after_100", static_cast<int>(after_100.allocated_kib));
}

}  // namespace
}  // namespace ov::testing
