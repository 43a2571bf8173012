#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What the kit's audio tests do on a private sound server beside the code
// under test: play a tone into a sink, and list the recording streams.
namespace ov::kit::testing {

// Plays a sine into `sink` as 48 kHz stereo, 10 ms at a time, until dropped.
class TonePlayer {
public:
    TonePlayer(const std::string& sink, double hz, double amplitude);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Why the tone cannot play; empty when it plays.
    const std::string& error() const { return error_; }

private:
    void run(double hz, double amplitude);

    pa_simple* stream_ = nullptr;
    std::string error_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The names of the recording streams (source outputs) the server at
// PULSE_SERVER has; nothing when it cannot be asked.
std::optional<std::vector<std::string>> recordingStreamNames();

// How many of them there are.
std::optional<int> recordingStreamCount();

}  // namespace ov::kit::testing
