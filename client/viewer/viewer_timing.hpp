#pragma once

#include <chrono>

#include "client/audio/output.hpp"

namespace ov::client {

// The time limits of a viewer's connections. Tests shorten them.
struct ViewerTiming {
    // How long the server may stay silent while the host decides, and how
    // long it may take to grant a stream of the link (its own, the relay's).
    std::chrono::steady_clock::duration peer_wait = std::chrono::seconds(60);
    // How long the direct attempts may take after the last dial started.
    std::chrono::steady_clock::duration direct_window = std::chrono::milliseconds(2500);
    // How long the host may take to answer the Hello.
    std::chrono::steady_clock::duration host_reply = std::chrono::seconds(20);
    // How long an established session may stay silent.
    std::chrono::steady_clock::duration silence = std::chrono::seconds(10);
    std::chrono::steady_clock::duration ping_period = std::chrono::seconds(1);
    // How long the session's stream may take nothing while something waits
    // to go to the host. A host that reads lets the stream send more in
    // steps of half its receive window, so a slow reader leaves gaps of
    // several seconds.
    std::chrono::steady_clock::duration send_stall = std::chrono::seconds(15);
    // How long a download batch waits for the host to say whether it shares files.
    std::chrono::steady_clock::duration availability_wait = std::chrono::seconds(5);
    // How long a batch of files waits for the host's answer to the file probe.
    std::chrono::steady_clock::duration limits_wait = std::chrono::seconds(5);
    // How long a file being sent or received may get no acknowledgement or
    // data from the host.
    std::chrono::steady_clock::duration transfer_stall = std::chrono::seconds(15);
    // How long `Close` has to reach the host before the endpoint closes.
    std::chrono::steady_clock::duration close_delay = std::chrono::milliseconds(100);
    // How long turning audio on waits for the output device.
    std::chrono::milliseconds audio_open = audio::Output::open_limit;
};

}  // namespace ov::client
