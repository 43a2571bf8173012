// Loopback figures for files: the download of a large file from a host's
// shared folder on tmpfs into a tmpfs folder, through an engine host and an
// engine viewer on a local signalling server, next to `cp` of the same file
// and one raw QUIC stream. Runs in a private network namespace where the
// machine allows one. Prints one JSON object per line.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/quic_probe.hpp"
#include "client/host/host.hpp"
#include "client/lib/identity.hpp"
#include "client/viewer/viewer.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "testing/token/token_minter.hpp"
#include "tests/client/host/session_delegate.hpp"
#include "tests/client/viewer/recording_delegate.hpp"

namespace {

using namespace ov;
using namespace ov::bench;
using namespace ov::client;
using namespace std::chrono_literals;

const std::string remote_id = "123456789";

std::uint64_t unix_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Moves this process into new user and network namespaces with only its
// loopback link up, so that nothing the engines dial leaves the process's
// view. Must run before any thread starts. False where it is not allowed.
bool enter_loopback_only_namespace() {
    const std::string uid_map = "0 " + std::to_string(::getuid()) + " 1\n";
    const std::string gid_map = "0 " + std::to_string(::getgid()) + " 1\n";
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid_map;
    std::ofstream("/proc/self/gid_map") << gid_map;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags |= IFF_UP, true) &&
                    ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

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

    ov::testing::TokenMinter minter;
    auto server = must(ov::testing::SignalServer::start({.token_key = minter.public_key()}));
    const IdentityKey identity = generate_identity_key();
    auto host_delegate = std::make_shared<ov::client::testing::SessionDelegate>();
    host_delegate->shared_root = (scratch.path / "compartida").string();
    Host host(host_delegate);
    host_delegate->when_incoming = [&host](const std::string& session_id) { host.accept(session_id); };
    const auto& secret = identity.secret.bytes();
    const auto& key = minter.public_key();
    const std::string device_token =
        minter.mint({{"typ", "device"}, {"sub", "device-1"}, {"rid", remote_id}, {"exp", unix_now() + 600}});
    auto started = host.start(server->server_info(), device_token, {secret.begin(), secret.end()},
                              {{key.begin(), key.end()}}, "");
    if (!started.ok()) throw std::runtime_error(started.error().message);

    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    auto viewer = Viewer::create(viewer_delegate);
    ov::testing::SessionClaims claims;
    claims.sid = "bench";
    claims.tgt = remote_id;
    claims.exp = unix_now() + 600;
    claims.vk = viewer->new_session_key();
    claims.hk = identity.public_key;
    if (!viewer->connect(server->server_info(), minter.mint(claims.to_json()), identity.public_key).ok()) {
        throw std::runtime_error("connect refused");
    }
    const auto connected = viewer_delegate->wait_for("connected", 30s);
    if (!connected) throw std::runtime_error("no session");
    if (!connected->flag) throw std::runtime_error("the session is not direct");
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
    viewer->close();
    host.stop();
    std::this_thread::sleep_for(300ms);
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
    const double raw = megabytes_per_second(size, quic_stream_seconds(peers, size));
    std::printf(
        "{\"name\":\"download\",\"bytes\":%zu,\"download_MBps\":%.1f,\"cp_MBps\":%.1f,"
        "\"raw_stream_MBps\":%.1f,\"download_vs_raw_stream\":%.3f}\n",
        size, download, cp, raw, download / raw);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t size = (argc > 1 ? std::stoul(argv[1]) : 1024) << 20;  // MiB
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!enter_loopback_only_namespace()) {
        std::fprintf(stderr,
                     "bench_files: no private network namespace here; using this machine's addresses\n");
    }
    try {
        measure_download(size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
