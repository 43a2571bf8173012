#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "client/host/accept_loop.hpp"
#include "client/host/host_delegate.hpp"
#include "client/host/shared.hpp"
#include "client/lib/core_error.hpp"
#include "client/lib/records.hpp"
#include "proto/base/result.hpp"

namespace ov::client {

class PendingStart;

struct HostSettings {
    // How long a start's registration may take, from the dial to the
    // server's answer, while the connection stays alive.
    std::chrono::milliseconds registration_answer_limit = std::chrono::seconds(30);
};

// The engine object through which the application shares this computer.
// It holds at most one run (`Shared`), made by a successful start and
// dropped by `stop` or by the next start. Every operation but `start` does
// nothing while there is no run; boolean results are then false.
class Host {
public:
    // A host with no run; touches neither the network nor the runtime.
    // `peers`: what a peer is granted before its viewer is admitted.
    explicit Host(std::shared_ptr<HostDelegate> delegate, HostSettings settings = {}, PeerLimits peers = {});
    // Stops the run, if any.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Registers this computer with the signalling server and blocks until
    // the server has answered. Throws `std::logic_error` on one of the engine
    // runtime's own threads, where waiting could deadlock.
    // `on_registered` runs on the calling thread before this returns.
    Result<void, CoreError> start(ServerInfo server, std::string device_token,
                                  std::vector<std::uint8_t> identity_secret,
                                  std::vector<std::vector<std::uint8_t>> api_keys, std::string issuer);

    // Turns the run's control off, then closes its endpoint with code 0 and
    // reason "host stopped", which ends the server connection and every peer
    // connection at once. Waits only for a call into the delegate that needs
    // control and is under way, as turning control off does: once this has
    // returned, no input, clipboard text or screen size of the run reaches
    // the delegate. Before it closes the endpoint, it lets the last words of
    // relayed sessions that just ended reach the server, waiting at most
    // half a second (not at all on one of the runtime's threads). Does not
    // wait for the run's tasks. Every start begun
    // before it ends too, registered or not yet: it returns `Network` "host
    // stopped" at once and leaves no run.
    void stop();

    // The run, if there is one.
    std::shared_ptr<Shared> current() const;

    bool has_viewer() const;

    // Accepts a pending session; the work happens on the engine runtime.
    void accept(std::string session_id);

    // Forgets a pending session and tells the server why; never waits.
    void reject(std::string session_id, std::string reason);

    // Whether the viewer may control this computer. The value is remembered
    // and every later run starts with it. Waits for a call into the delegate
    // that needs control and is under way; once turning control off has
    // returned, no input, clipboard text or screen size reaches the delegate.
    void set_control_allowed(bool allowed);

    // Queues an encoded frame for the attached viewer; true when it went in.
    // Never waits: a frame that finds no room is dropped, and the viewer then
    // gets nothing but a key frame next (one `on_keyframe_requested` per run
    // of drops).
    bool send_frame(proto::VideoFrame frame);
    // The host's displays and the one shown; the viewer is told at once and
    // every later viewer when its session opens.
    void set_displays(std::vector<proto::DisplayInfo> displays, std::uint32_t current);
    // The screen sizes the viewer may ask for (sent once there are two or more).
    void set_resolutions(std::vector<proto::Resolution> sizes);
    // The host's clipboard text, sent only while control is allowed.
    void send_clipboard(std::string text);
    // Tells the attached viewer `Closed` {reason} and ends its session.
    void disconnect_viewer(std::string reason);
    // One block of captured system audio, interleaved, at any rate and
    // channel count. While a session has audio sending on, it becomes 20 ms
    // Opus packets for that viewer; otherwise it is dropped. Never waits for
    // the network or the queue: packets that find no room are dropped.
    void push_audio(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels);

private:
    // Stops the run alone; the start's own stop, which leaves other starts
    // under way to finish (the last to finish keeps its run).
    void close_run();
    void forget_start(const std::shared_ptr<PendingStart>& start);
    // How many stops have begun so far.
    std::uint64_t stops_begun() const;

    const std::shared_ptr<HostDelegate> delegate_;
    const HostSettings settings_;
    const PeerLimits peers_;

    mutable std::mutex running_mutex_;
    std::shared_ptr<Shared> running_;                      // guarded by running_mutex_
    std::vector<std::shared_ptr<PendingStart>> starting_;  // guarded by running_mutex_
    bool control_allowed_ = true;                          // guarded by running_mutex_
    std::uint64_t stops_ = 0;                              // guarded by running_mutex_
};

}  // namespace ov::client
