#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "testing/process/child_process.hpp"

// A private PulseAudio sound server for one test: a null sink as the only
// (and so default) output, reachable over a socket in a temporary runtime
// directory. Stopped and cleaned up when dropped.
namespace ov::client::audio::testing {

class PulseDaemon {
public:
    static constexpr const char* sink_name = "orvane_test";

    PulseDaemon() = default;
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;
    ~PulseDaemon();

    // Starts the server and waits until it accepts connections. On failure
    // returns why (empty on success), a missing `pulseaudio` included.
    std::string start();

    // Stops the server now (a client then loses its connection).
    void stop();

    // The value for PULSE_SERVER.
    std::string server() const { return "unix:" + socket_path(); }

private:
    std::string socket_path() const { return dir_ + "/native"; }
    bool accepts_connections() const;

    std::string dir_;
    std::optional<ov::testing::ChildProcess> server_;
};

// Whether a thread of this process carries `name`.
bool thread_named(const std::string& name);

// Waits until whether a thread carries `name` is `wanted`; false when it
// still is not after `limit`.
bool thread_named_within(const std::string& name, bool wanted, std::chrono::milliseconds limit);

}  // namespace ov::client::audio::testing
