// Loopback figures for QUIC through the endpoint, to a listening endpoint in
// a process of its own: handshake time, during warm-up and after it; bulk
// throughput of one and of four parallel streams with the CPU time per GiB
// of both processes, medians of rounds taken in turn; and one stream next to
// GnuTLS TLS 1.3 over TCP moving the same bytes. Prints one JSON object per
// line.
#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/quic_probe.hpp"
#include "client/lib/runtime.hpp"

namespace {

using namespace ov;
using namespace ov::bench;
using namespace ov::client;

constexpr std::size_t chunk_bytes = 1 << 20;

// The first dials of a fresh pair of processes are slower, and get faster
// over the first hundred or so; they are timed apart from the rest.
constexpr int warmup_handshakes = 100;

struct HandshakeTimes {
    double cold_ms_median;  // the warm-up dials
    double ms_median;       // the dials after them
};

double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

HandshakeTimes handshake_times(QuicPeers& peers, int samples) {
    std::vector<double> cold;
    std::vector<double> warm;
    for (int i = 0; i < warmup_handshakes + samples; ++i) {
        auto dial = [](QuicPeers* peers) -> asio::awaitable<double> {
            const auto start = Clock::now();
            auto connection = must(co_await peers->connect());
            const double elapsed = seconds_since(start) * 1e3;
            connection->close(0, "done");
            co_return elapsed;
        };
        (i < warmup_handshakes ? cold : warm).push_back(must(Runtime::get().block_on(dial(&peers))));
    }
    return {median_of(std::move(cold)), median_of(std::move(warm))};
}

// ------------------------------------------------------------ bulk streams

// This VM's speed drifts by more than one and four streams differ, so they
// take turns over a few rounds, after one untimed round of each, and each
// reports its median round.
constexpr int stream_rounds = 3;

struct StreamFigures {
    double mbps;
    double cpu_s_per_gib;
};

StreamFigures median_figures(const std::vector<Throughput>& rounds, std::size_t total) {
    std::vector<double> mbps;
    std::vector<double> cpu;
    const double gib = static_cast<double>(total) / (1u << 30);
    for (const Throughput& round : rounds) {
        mbps.push_back(megabytes_per_second(total, round.seconds));
        cpu.push_back(round.cpu_seconds / gib);
    }
    return {median_of(std::move(mbps)), median_of(std::move(cpu))};
}

// The rounds' throughputs as a JSON list, in the order they ran.
std::string json_list(const std::vector<Throughput>& rounds, std::size_t total) {
    std::string list = "[";
    for (const Throughput& round : rounds) {
        if (list.size() > 1) list += ",";
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f", megabytes_per_second(total, round.seconds));
        list += figure;
    }
    return list + "]";
}

// ---------------------------------------------------------------- TLS over TCP

void check(int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

struct TcpPair {
    int client = -1;
    int server = -1;
};

TcpPair tcp_pair() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("TCP listener");
    }
    TcpPair pair;
    pair.client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(pair.client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("TCP connect");
    pair.server = accept(listener, nullptr, nullptr);
    close(listener);
    const int one = 1;
    setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(pair.server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return pair;
}

double tls_tcp_seconds(const proto::Identity& identity, std::size_t total) {
    const char* priority = "NORMAL:-VERS-ALL:+VERS-TLS1.3";
    gnutls_certificate_credentials_t server_cred = nullptr, client_cred = nullptr;
    check(gnutls_certificate_allocate_credentials(&server_cred), "credentials");
    check(gnutls_certificate_allocate_credentials(&client_cred), "credentials");
    const gnutls_datum_t cert{const_cast<unsigned char*>(identity.cert().data()),
                              static_cast<unsigned>(identity.cert().size())};
    const gnutls_datum_t key{const_cast<unsigned char*>(identity.key().data()),
                             static_cast<unsigned>(identity.key().size())};
    check(gnutls_certificate_set_x509_key_mem2(server_cred, &cert, &key, GNUTLS_X509_FMT_DER, nullptr,
                                               GNUTLS_PKCS_PLAIN),
          "server key");

    const TcpPair tcp = tcp_pair();
    gnutls_session_t server = nullptr, client = nullptr;
    check(gnutls_init(&server, GNUTLS_SERVER), "server session");
    check(gnutls_init(&client, GNUTLS_CLIENT), "client session");
    for (auto [session, cred] : {std::pair{server, server_cred}, std::pair{client, client_cred}}) {
        check(gnutls_priority_set_direct(session, priority, nullptr), "priority");
        check(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, cred), "credentials");
    }
    // The certificate is pinned as in the engine; the check itself is not what is measured.
    gnutls_session_set_verify_function(client, [](gnutls_session_t) { return 0; });
    gnutls_transport_set_int(server, tcp.server);
    gnutls_transport_set_int(client, tcp.client);

    auto server_side = std::async(std::launch::async, [server, total] {
        check(gnutls_handshake(server), "server handshake");
        std::vector<std::uint8_t> buffer(chunk_bytes);
        std::size_t received = 0;
        while (received < total) {
            const auto n = gnutls_record_recv(server, buffer.data(), buffer.size());
            if (n <= 0) throw std::runtime_error("TLS receive failed");
            received += static_cast<std::size_t>(n);
        }
        return received;
    });
    check(gnutls_handshake(client), "client handshake");
    const auto chunk = payload_chunk();
    const auto start = Clock::now();
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
        for (std::size_t offset = 0; offset < chunk.size();) {
            const auto n = gnutls_record_send(client, chunk.data() + offset, chunk.size() - offset);
            if (n < 0) check(static_cast<int>(n), "TLS send");
            offset += static_cast<std::size_t>(n);
        }
    }
    const std::size_t received = server_side.get();
    const double elapsed = seconds_since(start);
    if (received != total) throw std::runtime_error("TLS stream lost bytes");

    gnutls_deinit(client);
    gnutls_deinit(server);
    close(tcp.client);
    close(tcp.server);
    gnutls_certificate_free_credentials(client_cred);
    gnutls_certificate_free_credentials(server_cred);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t total = (argc > 1 ? std::stoul(argv[1]) : 512) << 20;  // MiB, a multiple of 4
    const int handshakes = argc > 2 ? std::stoi(argv[2]) : 200;
    // "quic" leaves out the TLS-over-TCP comparison (for profiling the QUIC path alone).
    const bool with_tcp = argc <= 3 || std::string_view(argv[3]) != "quic";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const auto identity = must(proto::Identity::generate());
        QuicPeers peers(identity);

        const HandshakeTimes handshake = handshake_times(peers, handshakes);
        std::printf(
            "{\"name\":\"quic_handshake\",\"samples\":%d,\"handshake_ms_median\":%.3f,"
            "\"warmup_samples\":%d,\"warmup_handshake_ms_median\":%.3f}\n",
            handshakes, handshake.ms_median, warmup_handshakes, handshake.cold_ms_median);

        // Like the first dials, the first transfers of the pair are slower.
        quic_streams(peers, 1, total);
        quic_streams(peers, 4, total);
        std::vector<Throughput> one;
        std::vector<Throughput> four;
        for (int round = 0; round < stream_rounds; ++round) {
            one.push_back(quic_streams(peers, 1, total));
            four.push_back(quic_streams(peers, 4, total));
        }
        const StreamFigures streams1 = median_figures(one, total);
        const StreamFigures streams4 = median_figures(four, total);
        const double quic = streams1.mbps;
        std::printf("{\"name\":\"quic_stream\",\"bytes\":%zu,\"quic_stream_MBps\":%.1f}\n", total, quic);
        std::printf(
            "{\"name\":\"quic_endpoint\",\"bytes\":%zu,\"rounds\":%d,\"streams1_MBps\":%.1f,"
            "\"streams4_MBps\":%.1f,\"cpu_s_per_GiB\":%.3f,\"streams4_cpu_s_per_GiB\":%.3f,"
            "\"streams1_rounds_MBps\":%s,\"streams4_rounds_MBps\":%s,\"cpu\":\"both ends\"}\n",
            total, stream_rounds, streams1.mbps, streams4.mbps, streams1.cpu_s_per_gib,
            streams4.cpu_s_per_gib, json_list(one, total).c_str(), json_list(four, total).c_str());

        if (with_tcp) {
            const double tls = megabytes_per_second(total, tls_tcp_seconds(identity, total));
            std::printf("{\"name\":\"tls_tcp\",\"bytes\":%zu,\"tls_tcp_MBps\":%.1f}\n", total, tls);
            std::printf("{\"name\":\"quic_vs_tls_tcp\",\"ratio\":%.3f}\n", quic / tls);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_quic: %s\n", e.what());
        return 1;
    }
    return 0;
}
