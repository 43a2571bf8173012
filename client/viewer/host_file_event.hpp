#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "client/viewer/byte_budget.hpp"
#include "proto/messages/peer.hpp"

// The host's replies about files the viewer sends, as the session loop hands
// them to the upload worker.
namespace ov::client::viewer::file_event {

// What the host said in answer to the file probe.
struct HostLimits {
    std::optional<proto::FileRefusal> refusal;
    std::uint64_t limit = 0;
};

// The answer to the file probe; none when the host echoed it, being too old
// to receive files.
struct Limits {
    std::optional<HostLimits> known;
};

struct Ack {
    std::uint32_t id = 0;
    std::uint64_t offset = 0;
};

struct Saved {
    std::uint32_t id = 0;
};

struct Failed {
    std::uint32_t id = 0;
    proto::FileRefusal refusal{};
    std::string message;
    // The room the host's text takes in the session's budget for file replies.
    ByteBudget::Hold hold{};
};

}  // namespace ov::client::viewer::file_event

namespace ov::client::viewer {

using HostFileEvent =
    std::variant<file_event::Limits, file_event::Ack, file_event::Saved, file_event::Failed>;

// The bytes of the host's that `event` holds.
std::size_t held_bytes(const HostFileEvent& event);

// The upload worker's event for `message`, when it is one of the host's file
// replies or the echo of the file probe.
std::optional<HostFileEvent> host_file_event(const proto::HostToViewer& message);

}  // namespace ov::client::viewer
