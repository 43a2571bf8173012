// What peers that finish the QUIC handshake and never say Hello cost an
// engine host: 40 of them, from ten loopback addresses, each sending one byte
// of a Hello that never comes on its first stream and trying 4 MiB on each
// of four more streams that the host never reads; whether a
// prompt viewer still gets its session meanwhile; and how much of the host's
// resident memory is still held once the strangers and a session that carried
// video frames are gone.
// The host runs in this process, the strangers, the viewer and the local
// signalling server in processes of their own, in private user and network
// namespaces where only loopback exists. Prints one JSON object.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "proto/tls/fingerprint.hpp"
#include "testing/engines/local_host.hpp"
#include "testing/netns/private_loopback.hpp"
#include "testing/peers/peer_process.hpp"
#include "testing/peers/server_process.hpp"
#include "testing/peers/silent_strangers.hpp"
#include "testing/peers/viewer_process.hpp"
#include "tests/support/resident_memory.hpp"

namespace {

using namespace ov;
using namespace std::chrono_literals;

constexpr std::size_t stranger_count = 40;
constexpr std::size_t strangers_per_address = 4;
constexpr std::size_t extra_streams = 4;
constexpr std::size_t bytes_per_stream = 4 * 1024 * 1024;
// How long the strangers push while the host's memory is watched.
constexpr auto push_time = 4s;
// How long the host is left alone after everything ended.
constexpr auto settle_time = 5s;
// The session's load: frames of a busy screen at 60 per second.
constexpr auto session_time = 3s;
constexpr std::size_t session_frame_bytes = 1'000'000;

double resident_mib() {
    const std::size_t bytes = ov::testing::resident_bytes();
    if (bytes == 0) throw std::runtime_error("no resident size in /proc/self/statm");
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The strangers' process: on "connect <port> <pin>" it connects and pushes,
// then answers "pushing"; on "close" it closes them and answers "closed".
int strangers_main(testing::Channel& channel) {
    std::istringstream words(channel.receive());
    std::string command, pin_hex;
    unsigned port = 0;
    words >> command >> port >> pin_hex;
    const auto pin = proto::parse_fingerprint(pin_hex);
    if (command != "connect" || !pin.ok()) throw std::runtime_error("expected connect <port> <pin>");
    {
        testing::SilentStrangers strangers(
            {asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port)}, *pin, stranger_count,
            strangers_per_address);
        strangers.push({.first_stream = 1, .extra_streams = extra_streams, .extra_bytes = bytes_per_stream});
        channel.send("pushing");
        if (channel.receive() != "close") throw std::runtime_error("expected close");
    }
    channel.send("closed");
    return 0;
}

// The host's resident memory at its highest while `duration` passes.
double peak_mib_during(std::chrono::steady_clock::duration duration) {
    double peak = resident_mib();
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        peak = std::max(peak, resident_mib());
    }
    return peak;
}

// Sends frames to the session's viewer for `duration`; the host drops those
// that find its queue full.
void run_session_load(testing::LocalHost& host, std::chrono::steady_clock::duration duration) {
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t sequence = 0; std::chrono::steady_clock::now() - start < duration; ++sequence) {
        proto::VideoFrame frame;
        frame.sequence = sequence;
        frame.keyframe = true;
        frame.width = 1920;
        frame.height = 1080;
        frame.data.assign(session_frame_bytes, static_cast<std::uint8_t>(sequence));
        (void)host.host.send_frame(std::move(frame));
        std::this_thread::sleep_until(start + (sequence + 1) * std::chrono::microseconds(1'000'000 / 60));
    }
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        testing::enter_private_loopback();
        // Every other process is forked before the host starts its runtime.
        testing::ServerProcess server;
        testing::ViewerProcess viewer;
        testing::PeerProcess strangers(strangers_main);
        testing::LocalHost host(server.fixture());
        const auto run = host.host.current();
        if (!run) throw std::runtime_error("the host has no run");

        std::this_thread::sleep_for(1s);
        const double idle = resident_mib();
        strangers.channel().send("connect " + std::to_string(run->endpoint.local_endpoint().port()) + " " +
                                 proto::to_hex(run->fingerprint));
        if (strangers.channel().receive() != "pushing")
            throw std::runtime_error("the strangers did not start");
        const double peak = peak_mib_during(push_time);

        bool session_ok = true;
        try {
            viewer.connect(host, false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_strangers: no session: %s\n", e.what());
            session_ok = false;
        }
        if (session_ok) run_session_load(host, session_time);
        strangers.channel().send("close");
        if (strangers.channel().receive() != "closed")
            throw std::runtime_error("the strangers did not close");
        host.host.disconnect_viewer("fin");
        std::this_thread::sleep_for(settle_time);
        const double after = resident_mib();

        std::printf(
            "{\"name\":\"strangers\",\"silent_connections\":%zu,\"extra_streams_each\":%zu,\"mib_per_"
            "stream\":%zu,"
            "\"rss_idle_mib\":%.1f,\"rss_growth_mib\":%.1f,\"session_ok\":%s,\"rss_after_mib_over_idle\":%."
            "1f}\n",
            stranger_count, extra_streams, bytes_per_stream / (1024 * 1024), idle, peak - idle,
            session_ok ? "true" : "false", after - idle);
        strangers.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_strangers: %s\n", e.what());
        return 1;
    }
    return 0;
}
