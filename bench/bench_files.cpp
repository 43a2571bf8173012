// Loopback figures for files: the download of a large file from a host's
// shared folder on tmpfs into a tmpfs folder, through an engine host and an
// engine viewer on a local signalling server, next to `cp` of the same file
// and one raw QUIC stream. Runs in private user and network namespaces where
// only loopback exists. Prints one JSON object per line.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/quic_probe.hpp"
#include "testing/engines/two_engines.hpp"
#include "testing/netns/private_loopback.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace {

using namespace ov;
using namespace ov::bench;
using namespace ov::client;
using namespace std::chrono_literals;

// A scratch folder on tmpfs, removed with everything in it.
struct TmpfsFolder {
    TmpfsFolder() {
        std::string pattern = "/dev/shm/orvane-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp on /dev/shm");
        path = pattern;
    }
    ~TmpfsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void write_file(const std::filesystem::path& file, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    const auto chunk = payload_chunk();
    for (std::size_t written = 0; written < size; written += chunk.size()) {
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
    }
    if (!out) throw std::runtime_error("cannot write the source file");
}

// Seconds for the engines to download `size` bytes; also `cp`'s seconds for
// the same file, through `cp_seconds`.
double download_seconds(std::size_t size, double& cp_seconds) {
    TmpfsFolder scratch;
    const auto source = scratch.path / "compartida" / "grande.bin";
    write_file(source, size);

    const auto copy_start = Clock::now();
    const std::string command =
        "cp '" + source.string() + "' '" + (scratch.path / "copia.bin").string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cp failed");
    cp_seconds = seconds_since(copy_start);
    std::filesystem::remove(scratch.path / "copia.bin");

    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    ov::testing::TwoEngines engines(viewer_delegate);
    engines.delegate->shared_root = (scratch.path / "compartida").string();
    if (!engines.connect(false).ok()) throw std::runtime_error("connect refused");
    const auto connected = viewer_delegate->wait_for("connected", 30s);
    if (!connected) throw std::runtime_error("no session");
    if (!connected->flag) throw std::runtime_error("the session is not direct");
    const std::shared_ptr<Viewer>& viewer = engines.viewer;
    for (int i = 0; i < 3000 && !viewer->can_browse(); ++i) std::this_thread::sleep_for(1ms);

    const auto start = Clock::now();
    if (!viewer->download({"grande.bin"}, (scratch.path / "descargas").string()).ok()) {
        throw std::runtime_error("download refused");
    }
    const auto finished = viewer_delegate->wait_for("download_finished", 600s);
    const double elapsed = seconds_since(start);
    if (!finished) throw std::runtime_error("the download did not finish");
    if (finished->error) throw std::runtime_error(*finished->error);
    if (std::filesystem::file_size(scratch.path / "descargas" / "grande.bin") != size) {
        throw std::runtime_error("the downloaded file has the wrong size");
    }
    return elapsed;
}

// Prints the download figures for a file of `size` bytes, next to `cp` and
// one raw QUIC stream carrying as many bytes.
void measure_download(std::size_t size) {
    double cp_seconds = 0;
    const double download = megabytes_per_second(size, download_seconds(size, cp_seconds));
    const double cp = megabytes_per_second(size, cp_seconds);
    const auto identity = must(proto::Identity::generate());
    QuicPeers peers(identity);
    const double raw = megabytes_per_second(size, quic_streams(peers, 1, size).seconds);
    std::printf(
        "{\"name\":\"download\",\"bytes\":%zu,\"download_MBps\":%.1f,\"cp_MBps\":%.1f,"
        "\"raw_stream_MBps\":%.1f,\"download_vs_raw_stream\":%.3f}\n",
        size, download, cp, raw, download / raw);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t size = (argc > 1 ? std::stoul(argv[1]) : 1024) << 20;  // MiB
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        ov::testing::enter_private_loopback();
        measure_download(size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
