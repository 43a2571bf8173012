#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/viewer/viewer.hpp"
#include "testing/engines/local_host.hpp"
#include "testing/peers/peer_process.hpp"

// An engine viewer in a process of its own, for loopback benchmarks and tests: a
// host and its viewer never share a process, nor the workers of one engine
// runtime, in real use.
namespace ov::testing {

using FrameArrival =
    std::function<void(std::uint64_t sequence, std::chrono::steady_clock::time_point arrived)>;

namespace detail {
class Reporter;
}

// The engine viewer inside the viewer's process, as its main function sees it.
class ViewerChild {
public:
    explicit ViewerChild(Channel& channel);
    ~ViewerChild();

    ViewerChild(const ViewerChild&) = delete;
    ViewerChild& operator=(const ViewerChild&) = delete;

    // Sends one line to the parent, where `ViewerProcess::wait_for` finds it
    // by its first word.
    void report(const std::string& line);
    // Every frame the viewer receives goes to `frames`, on an engine thread,
    // instead of being reported to the parent as arrived; an empty function
    // restores the reports, and returns once no call of the old one runs.
    void take_frames(std::function<void(proto::VideoFrame)> frames);
    // Asks the host for a key frame.
    void request_keyframe();
    // Sends `count` pointer moves (inside the screen, never at its far
    // corner) or key frame requests, `per_second` of them a second, or as
    // fast as the viewer queues them with 0 (it drops what finds its queue
    // full). Then, once its queue has had time to drain, moves the pointer
    // to the far corner (1, 1), which tells the host the flood is over.
    void flood(bool pointer_moves, std::size_t count, double per_second);

    // Carries out the parent's commands until the parent is done; from any
    // thread. Gives the process's exit status.
    int serve();

private:
    Channel& channel_;
    std::shared_ptr<detail::Reporter> reporter_;
    std::shared_ptr<client::Viewer> viewer_;
};

// What the viewer's process runs: by default `serve` and nothing else.
using ViewerMain = std::function<int(ViewerChild&)>;

// What lets a viewer into a host's session: the session token granted for
// the viewer's session key, and the host's identity key.
struct ViewerGrant {
    std::string token;
    proto::PublicKey host_key{};
};
using GrantFor = std::function<ViewerGrant(const proto::PublicKey& viewer_key)>;

class ViewerProcess {
public:
    // Forks the viewer's process; it waits for `connect`. Build it before
    // anything in this process has started the engine runtime. Frames that
    // arrive at the viewer are reported to `on_frame`, on a thread of ours.
    // `main` runs in the viewer's process in place of the plain `serve`.
    explicit ViewerProcess(FrameArrival on_frame = {}, ViewerMain main = {});
    ~ViewerProcess();

    // Connects the viewer to `host`, through its server's relay when
    // `relayed`, and waits for the session; throws when it does not come up
    // by the path asked for.
    void connect(LocalHost& host, bool relayed);
    // The same in two steps, for a host that asks its user meanwhile:
    // starts connecting through `server` with the grant `grant_for` gives
    // for the viewer's session key, then waits for the session.
    void begin_connect(const client::ServerInfo& server, bool relayed, const GrantFor& grant_for);
    void wait_connected(bool relayed);
    // Ends the session from the viewer's side, as its user closing the
    // session does, and waits until the viewer has let it go.
    void close();

    // The viewer's `send_files` of one file.
    void send_file(const std::string& path);
    // The viewer's `download` of `name` from the host's shared folder into
    // `folder`, once the host lets it browse.
    void download(const std::string& name, const std::string& folder);
    // The viewer's `ViewerChild::flood`; returns once the viewer has sent all.
    void flood(bool pointer_moves, std::size_t count, double per_second);

    // Waits for the next report of `kind` ("files_finished",
    // "download_finished", ...) and gives its error text, empty for none.
    // Throws when the session has closed instead.
    std::string wait_for(const std::string& kind, std::chrono::seconds limit);

    // Stops the viewer's process where it is (SIGSTOP), as a machine that
    // sleeps does, and lets it go on (SIGCONT).
    void pause();
    void resume();

    // Every report of `kind` that has come so far, oldest first, without the kind.
    std::vector<std::string> take_reports(const std::string& kind);

private:
    void read_reports();

    PeerProcess process_;
    FrameArrival on_frame_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> reports_;
    bool gone_ = false;
    std::thread reader_;
};

}  // namespace ov::testing
