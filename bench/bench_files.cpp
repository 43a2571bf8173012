// Loopback figures for files: the upload of a large file from the viewer into
// a host's tmpfs folder, direct and through the local server's relay, through
// an engine host and an engine viewer, next to `cp` of the same file and one
// raw QUIC stream carrying as many bytes. Runs in a private network namespace
// where the machine allows one. Prints one JSON object per line.
#include <net/if.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/quic_probe.hpp"
#include "client/host/file_check.hpp"
#include "client/host/host.hpp"
#include "client/lib/identity.hpp"
#include "client/viewer/viewer.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "testing/token/token_minter.hpp"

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

// Accepts every session and receives files into one folder.
class ReceivingHost final : public HostDelegate {
public:
    explicit ReceivingHost(std::string folder) : folder_(std::move(folder)) {}
    void on_registered(const std::string&) override {}
    void on_incoming(const std::string& session_id, const std::string&, bool) override {
        if (accept) accept(session_id);
    }
    void on_viewer_connected(const std::string&, bool, const std::string&,
                             const std::vector<proto::VideoCodec>&) override {}
    void on_viewer_disconnected(const std::string&, const std::string&) override {}
    void on_keyframe_requested() override {}
    void on_error(const std::string&) override {}
    void on_disconnected(const std::string&) override {}
    void on_input(const proto::InputEvent&) override {}
    void on_clipboard(const std::string&) override {}
    void on_select_display(std::uint32_t) override {}
    bool can_change_resolution() override { return false; }
    void on_set_resolution(std::uint32_t, std::uint32_t) override {}
    std::optional<std::string> incoming_files_folder() override { return folder_; }
    void on_files_received(const std::string&, const std::vector<std::string>&) override {}
    std::optional<std::string> shared_files_root() override { return std::nullopt; }
    void on_files_downloaded(const std::vector<std::string>&) override {}
    bool audio_allowed() override { return false; }
    void on_audio_sending(bool) override {}

    std::function<void(const std::string&)> accept;

private:
    std::string folder_;
};

// Waits for the session and for the end of the upload batch.
class UploadingViewer final : public ViewerDelegate {
public:
    void on_status(const std::string&) override {}
    void on_connected(bool direct, const std::string&) override {
        set([&] { connected = direct ? "direct" : "relayed"; });
    }
    void on_frame(proto::VideoFrame) override {}
    void on_rtt(double) override {}
    void on_closed(const std::string& reason) override {
        set([&] { closed = reason; });
    }
    void on_displays(const std::vector<proto::DisplayInfo>&, std::uint32_t) override {}
    void on_control_allowed(bool) override {}
    void on_clipboard(const std::string&) override {}
    void on_files_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t,
                           std::uint64_t) override {}
    void on_files_finished(std::uint32_t sent, std::uint32_t,
                           const std::optional<std::string>& error) override {
        set([&] { finished = error ? *error : sent == 1 ? "" : "nothing sent"; });
    }
    void on_dir_listing(std::uint32_t, const std::string&, const std::vector<proto::RemoteEntry>&,
                        const std::optional<std::string>&) override {}
    void on_download_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t,
                              std::uint64_t) override {}
    void on_download_finished(std::uint32_t, std::uint32_t, const std::string&,
                              const std::optional<std::string>&) override {}
    void on_audio(bool, const std::optional<std::string>&) override {}

    // Waits until `ready` holds, or `limit` passes; false then.
    template <class Ready>
    bool wait(Ready ready, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return ready() || closed.has_value(); }) && ready();
    }

    std::optional<std::string> connected;
    std::optional<std::string> finished;
    std::optional<std::string> closed;

private:
    template <class F>
    void set(F change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
};

// Seconds for the engines to upload `source` into `folder`, directly or
// through the relay.
double upload_seconds(const std::filesystem::path& source, const std::filesystem::path& folder,
                      bool relayed) {
    testing::TokenMinter minter;
    auto server = must(testing::SignalServer::start({.token_key = minter.public_key()}));
    const IdentityKey identity = generate_identity_key();
    auto host_delegate = std::make_shared<ReceivingHost>(folder.string());
    Host host(host_delegate);
    host_delegate->accept = [&host](const std::string& session_id) { host.accept(session_id); };
    const auto& secret = identity.secret.bytes();
    const auto& key = minter.public_key();
    const std::string device_token =
        minter.mint({{"typ", "device"}, {"sub", "device-1"}, {"rid", remote_id}, {"exp", unix_now() + 600}});
    auto started = host.start(server->server_info(), device_token, {secret.begin(), secret.end()},
                              {{key.begin(), key.end()}}, "");
    if (!started.ok()) throw std::runtime_error(started.error().message);

    auto viewer_delegate = std::make_shared<UploadingViewer>();
    auto viewer = Viewer::create(viewer_delegate);
    viewer->set_force_relay(relayed);
    testing::SessionClaims claims;
    claims.sid = "bench";
    claims.tgt = remote_id;
    claims.exp = unix_now() + 600;
    claims.vk = viewer->new_session_key();
    claims.hk = identity.public_key;
    if (!viewer->connect(server->server_info(), minter.mint(claims.to_json()), identity.public_key).ok()) {
        throw std::runtime_error("connect refused");
    }
    if (!viewer_delegate->wait([&] { return viewer_delegate->connected.has_value(); }, 30s)) {
        throw std::runtime_error("no session");
    }
    if (*viewer_delegate->connected != (relayed ? "relayed" : "direct")) {
        throw std::runtime_error("the session took the other path");
    }

    const auto start = Clock::now();
    if (!viewer->send_files({source.string()}).ok()) throw std::runtime_error("send_files refused");
    if (!viewer_delegate->wait([&] { return viewer_delegate->finished.has_value(); }, 600s)) {
        throw std::runtime_error("the upload did not finish");
    }
    const double elapsed = seconds_since(start);
    if (!viewer_delegate->finished->empty()) throw std::runtime_error(*viewer_delegate->finished);
    if (std::filesystem::file_size(folder / source.filename()) != std::filesystem::file_size(source)) {
        throw std::runtime_error("the uploaded file has the wrong size");
    }
    viewer->close();
    host.stop();
    std::this_thread::sleep_for(300ms);
    std::filesystem::remove(folder / source.filename());
    return elapsed;
}

// Prints the upload figures for a file of `size` bytes sent directly, and of
// one no larger than the relayed limit sent through the relay, each next to
// `cp` and one raw QUIC stream carrying as many bytes.
void measure_upload(std::size_t size) {
    TmpfsFolder scratch;
    const auto identity = must(proto::Identity::generate());
    QuicPeers peers(identity);
    for (const bool relayed : {false, true}) {
        const std::size_t bytes = relayed ? std::min<std::size_t>(size, relayed_file_limit) : size;
        const auto source = scratch.path / "enviar" / "grande.bin";
        write_file(source, bytes);
        const double cp = megabytes_per_second(bytes, cp_seconds(source));
        const double raw = megabytes_per_second(bytes, quic_stream_seconds(peers, bytes));
        const double upload =
            megabytes_per_second(bytes, upload_seconds(source, scratch.path / "recibidos", relayed));
        std::printf(
            "{\"name\":\"upload_%s\",\"bytes\":%zu,\"upload_MBps\":%.1f,\"cp_MBps\":%.1f,"
            "\"raw_stream_MBps\":%.1f,\"upload_vs_raw_stream\":%.3f,\"upload_vs_cp\":%.3f}\n",
            relayed ? "relayed" : "direct", bytes, upload, cp, raw, upload / raw, upload / cp);
        std::filesystem::remove(source);
    }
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
        measure_upload(size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
