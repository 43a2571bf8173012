// The delay from `Host::push_audio` to the sound leaving the viewer's output,
// through an engine host and an engine viewer on a local signalling server,
// with the jitter buffer at its defaults. The viewer plays on a private
// PulseAudio server whose null sink is recorded in 10 ms chunks; the delay is
// the time from the first push to the first chunk that carries the tone.
// Runs in private user and network namespaces of its own, so no packet
// leaves loopback. Prints one JSON object per round, then the median.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/client/audio/monitor_recorder.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/viewer/paced_tone.hpp"
#include "tests/client/viewer/two_engines.hpp"

namespace {

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Moves this (still single-threaded) process into new user and network
// namespaces, as root of the former, with the loopback link up.
bool enter_private_network() {
    const std::string uid_map = "0 " + std::to_string(::getuid()) + " 1\n";
    const std::string gid_map = "0 " + std::to_string(::getgid()) + " 1\n";
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    if (!write_file("/proc/self/setgroups", "deny") || !write_file("/proc/self/uid_map", uid_map) ||
        !write_file("/proc/self/gid_map", gid_map)) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

}  // namespace

namespace ov::client {
namespace {

using namespace std::chrono_literals;

constexpr int rounds = 7;
constexpr std::size_t blocks_per_round = 40;  // 400 ms of sound

TEST(AudioDelay, PushToPlaybackThroughBothEngines) {
    audio::testing::PulseDaemon daemon;
    const std::string failure = daemon.start();
    if (!failure.empty()) GTEST_SKIP() << "no PulseAudio server: " << failure;
    ASSERT_EQ(setenv("PULSE_SERVER", daemon.server().c_str(), 1), 0);
    unsetenv("OV_NULL_AUDIO");

    testing::TwoEngines engines;
    engines.connect_with_audio_allowed();
    std::vector<long> delays;
    for (int round = 0; round < rounds; ++round) {
        audio::testing::MonitorRecorder recorder(std::string(audio::testing::PulseDaemon::sink_name) +
                                                 ".monitor");
        ASSERT_TRUE(recorder.error().empty()) << recorder.error();
        ASSERT_TRUE(recorder.wait_until_flowing(5000ms));
        // Each round plays through a fresh playback, whose buffer starts empty.
        engines.viewer->set_audio(true);
        ASSERT_TRUE(engines.viewer_delegate->wait_for("audio", 10s, 2 * round + 1));

        const auto pushed_at = testing::push_paced_tone(engines.host, blocks_per_round);
        std::this_thread::sleep_for(300ms);
        const auto found = audio::testing::find_tone(recorder.stop(), testing::tone_hz, 0.25, 1500);
        ASSERT_TRUE(found.heard_at.has_value()) << "round " << round << ": no tone";
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*found.heard_at - pushed_at);
        delays.push_back(delay.count());
        std::printf("{\"round\": %d, \"push_to_playback_ms\": %ld, \"resolution_ms\": 10}\n", round,
                    delays.back());

        engines.viewer->set_audio(false);
        ASSERT_TRUE(engines.viewer_delegate->wait_for("audio", 10s, 2 * round + 2));
    }
    std::sort(delays.begin(), delays.end());
    std::printf("{\"rounds\": %d, \"median_ms\": %ld, \"min_ms\": %ld, \"max_ms\": %ld}\n", rounds,
                delays[delays.size() / 2], delays.front(), delays.back());
}

}  // namespace
}  // namespace ov::client

int main(int argc, char** argv) {
    if (!enter_private_network()) {
        std::fprintf(stderr, "bench_audio_delay needs private user and network namespaces\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
