#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bench/peer_process.hpp"
#include "testing/engines/local_host.hpp"

// An engine viewer in a process of its own, for the loopback benchmarks: a
// host and its viewer never share a process, nor the workers of one engine
// runtime, in real use.
namespace ov::bench {

using FrameArrival =
    std::function<void(std::uint64_t sequence, std::chrono::steady_clock::time_point arrived)>;

class ViewerProcess {
public:
    // Forks the viewer's process; it waits for `connect`. Build it before
    // anything in this process has started the engine runtime. Frames that
    // arrive at the viewer are reported to `on_frame`, on a thread of ours.
    explicit ViewerProcess(FrameArrival on_frame = {});
    ~ViewerProcess();

    // Connects the viewer to `host`, through its server's relay when
    // `relayed`, and waits for the session; throws when it does not come up
    // by the path asked for.
    void connect(testing::LocalHost& host, bool relayed);

    // The viewer's `send_files` of one file.
    void send_file(const std::string& path);
    // The viewer's `download` of `name` from the host's shared folder into
    // `folder`, once the host lets it browse.
    void download(const std::string& name, const std::string& folder);

    // Waits for the next report of `kind` ("files_finished",
    // "download_finished", ...) and gives its error text, empty for none.
    // Throws when the session has closed instead.
    std::string wait_for(const std::string& kind, std::chrono::seconds limit);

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

}  // namespace ov::bench
