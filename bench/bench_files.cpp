// Loopback figures for files, through an engine host, a local signalling
// server and an engine viewer, each in a process of its own, each next to
// `cp` of the same file and one raw QUIC stream carrying as many bytes the
// same way, directly or through a relay: the
// upload of a large file from the viewer into a host's tmpfs folder, direct
// and through the relay, and its download from the host's shared folder on
// tmpfs into a tmpfs folder. Runs in private user and network namespaces
// where only loopback exists. Prints one JSON object per line.
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/quic_probe.hpp"
#include "bench/scratch_files.hpp"
#include "client/host/file_check.hpp"
#include "testing/engines/local_host.hpp"
#include "testing/netns/private_loopback.hpp"
#include "testing/peers/server_process.hpp"
#include "testing/peers/viewer_process.hpp"

namespace {

using namespace ov;
using namespace ov::bench;
using namespace ov::client;
using namespace std::chrono_literals;

// Seconds for `cp` to copy `source` beside itself.
double cp_seconds(const std::filesystem::path& source) {
    const auto copy = source.parent_path() / "copia.bin";
    const auto start = Clock::now();
    const std::string command = "cp '" + source.string() + "' '" + copy.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cp failed");
    const double elapsed = seconds_since(start);
    std::filesystem::remove(copy);
    return elapsed;
}

// The other processes of one session: its signalling server and its viewer.
struct Peers {
    ov::testing::ServerProcess server;
    ov::testing::ViewerProcess viewer;
};

// Seconds for the engines to upload `source` into `folder`, directly or
// through the relay.
double upload_seconds(Peers& peers, const std::filesystem::path& source, const std::filesystem::path& folder,
                      bool relayed) {
    ov::testing::LocalHost host(peers.server.fixture());
    ov::testing::ViewerProcess& viewer = peers.viewer;
    host.delegate->files_folder = folder.string();
    viewer.connect(host, relayed);

    const auto start = Clock::now();
    viewer.send_file(source.string());
    const std::string error = viewer.wait_for("files_finished", 600s);
    const double elapsed = seconds_since(start);
    if (!error.empty()) throw std::runtime_error(error);
    if (std::filesystem::file_size(folder / source.filename()) != std::filesystem::file_size(source)) {
        throw std::runtime_error("the uploaded file has the wrong size");
    }
    std::filesystem::remove(folder / source.filename());
    return elapsed;
}

// Prints the upload figures for a file of `size` bytes sent directly, and of
// one no larger than the relayed limit sent through the relay. Each is set
// next to one raw stream on its own route: the relayed upload next to a
// stream through a relay with the local server's copy, which bounds both, and
// also next to the direct raw stream.
void measure_upload(QuicPeers& direct_peers, QuicPeers& relayed_peers, std::array<Peers, 2>& sessions,
                    std::size_t size) {
    TmpfsFolder scratch;
    for (const bool relayed : {false, true}) {
        const std::size_t bytes = relayed ? std::min<std::size_t>(size, relayed_file_limit) : size;
        const auto source = scratch.path / "enviar" / "grande.bin";
        write_file(source, bytes);
        const double cp = megabytes_per_second(bytes, cp_seconds(source));
        const double direct_raw = megabytes_per_second(bytes, quic_streams(direct_peers, 1, bytes).seconds);
        const double raw =
            relayed ? megabytes_per_second(bytes, quic_streams(relayed_peers, 1, bytes).seconds) : direct_raw;
        const double upload = megabytes_per_second(
            bytes, upload_seconds(sessions[relayed], source, scratch.path / "recibidos", relayed));
        std::printf(
            "{\"name\":\"upload_%s\",\"bytes\":%zu,\"upload_MBps\":%.1f,\"cp_MBps\":%.1f,"
            "\"raw_stream_MBps\":%.1f,\"upload_vs_raw_stream\":%.3f,\"upload_vs_cp\":%.3f",
            relayed ? "relayed" : "direct", bytes, upload, cp, raw, upload / raw, upload / cp);
        if (relayed) {
            std::printf(",\"direct_raw_stream_MBps\":%.1f,\"upload_vs_direct_raw_stream\":%.3f", direct_raw,
                        upload / direct_raw);
        }
        std::printf("}\n");
        std::filesystem::remove(source);
    }
}

// Seconds for the engines to download `source` from the host's shared
// folder, its parent, into `folder`.
double download_seconds(Peers& peers, const std::filesystem::path& source,
                        const std::filesystem::path& folder) {
    ov::testing::LocalHost host(peers.server.fixture());
    ov::testing::ViewerProcess& viewer = peers.viewer;
    host.delegate->shared_root = source.parent_path().string();
    viewer.connect(host, false);

    const auto start = Clock::now();
    viewer.download(source.filename().string(), folder.string());
    const std::string error = viewer.wait_for("download_finished", 600s);
    const double elapsed = seconds_since(start);
    if (!error.empty()) throw std::runtime_error(error);
    if (std::filesystem::file_size(folder / source.filename()) != std::filesystem::file_size(source)) {
        throw std::runtime_error("the downloaded file has the wrong size");
    }
    return elapsed;
}

// Prints the download figures for a file of `size` bytes.
void measure_download(QuicPeers& peers, Peers& session, std::size_t size) {
    TmpfsFolder scratch;
    const auto source = scratch.path / "compartida" / "grande.bin";
    write_file(source, size);
    const double cp = megabytes_per_second(size, cp_seconds(source));
    const double raw = megabytes_per_second(size, quic_streams(peers, 1, size).seconds);
    const double download =
        megabytes_per_second(size, download_seconds(session, source, scratch.path / "descargas"));
    std::printf(
        "{\"name\":\"download\",\"bytes\":%zu,\"download_MBps\":%.1f,\"cp_MBps\":%.1f,"
        "\"raw_stream_MBps\":%.1f,\"download_vs_raw_stream\":%.3f,\"download_vs_cp\":%.3f}\n",
        size, download, cp, raw, download / raw, download / cp);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t size = (argc > 1 ? std::stoul(argv[1]) : 1024) << 20;  // MiB
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        ov::testing::enter_private_loopback();
        const auto identity = must(proto::Identity::generate());
        // Every other process is forked before this one starts its runtime,
        // which the raw streams' dialling endpoints do: a server and a viewer
        // for each session, and the raw streams' listening ends and relay.
        std::array<Peers, 2> upload_sessions;  // direct, relayed
        Peers download_session;
        QuicPeers peers(identity);
        QuicPeers relayed_peers(identity, Route::relayed);
        measure_upload(peers, relayed_peers, upload_sessions, size);
        measure_download(peers, download_session, size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
