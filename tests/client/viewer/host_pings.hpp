#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::testing {

// How a scripted host takes the viewer's pings while a transfer waits on it.
enum class Pings {
    // Echoed each, as by a host that reads and answers.
    echoed,
    // Never echoed, while a small frame every few milliseconds keeps the
    // session: a host whose session answers nothing while its video flows.
    unanswered_beside_video,
};

// A small frame of the host's video.
inline proto::VideoFrame small_frame(std::uint64_t sequence) {
    proto::VideoFrame frame;
    frame.sequence = sequence;
    frame.codec = proto::VideoCodec::H264;
    frame.width = 1280;
    frame.height = 720;
    frame.data.assign(600, static_cast<std::uint8_t>(sequence));
    frame.capture_us = 1000 + sequence;
    return frame;
}

// Plays the host's part with the viewer's pings, and `each_tick` beside it,
// until the viewer reports `kind` or `patience` has passed; gives the report.
inline std::optional<client::Event> host_until(Rig& rig, const std::string& kind, Pings pings,
                                               std::chrono::milliseconds patience,
                                               const std::function<void()>& each_tick = {}) {
    using Clock = std::chrono::steady_clock;
    std::size_t seen = 0;
    std::uint64_t frames = 0;
    for (const auto give_up = Clock::now() + patience; Clock::now() < give_up;) {
        if (pings == Pings::unanswered_beside_video) {
            rig.host->send(proto::to_viewer::Frame{small_frame(++frames)});
        } else {
            const auto arrivals = rig.host->received();
            for (; seen < arrivals.size(); ++seen) {
                const auto* ping = std::get_if<proto::to_host::Ping>(&arrivals[seen].message);
                if (ping && ping->time_us != proto::to_host::Ping::file_probe)
                    rig.host->send(proto::to_viewer::Echo{ping->time_us});
            }
        }
        if (each_tick) each_tick();
        if (auto event = rig.delegate->wait_for(kind, std::chrono::milliseconds(20))) return event;
    }
    return std::nullopt;
}

}  // namespace ov::testing
