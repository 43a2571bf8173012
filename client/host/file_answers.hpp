#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// The host's acknowledgements of incoming files on their way to the viewer:
// queued by the file writer thread, written by the session's writer, then
// acknowledged by the viewer's transport. Safe from any thread.
class FileAnswers {
public:
    // `transport`: the progress of the session's stream; without one, an
    // acknowledgement written whole counts as the viewer's.
    explicit FileAnswers(std::shared_ptr<const proto::SendProgress> transport)
        : transport_(std::move(transport)) {}

    // The file `message` acknowledges, if it is an acknowledgement.
    static std::optional<std::uint32_t> file_of(const proto::HostToViewer& message);

    // An acknowledgement is about to be queued for the writer.
    void queued();
    // The writer has handed an acknowledgement of file `id` whole to the stream.
    void written(std::uint32_t id);

    // Whether the last acknowledgement written was of file `id`, none waits
    // to be written after it, and the viewer's transport has acknowledged it.
    bool delivered(std::uint32_t id) const;

private:
    std::shared_ptr<const proto::SendProgress> transport_;
    mutable std::mutex mutex_;
    std::uint64_t queued_ = 0;              // guarded by mutex_
    std::uint64_t written_ = 0;             // guarded by mutex_
    std::optional<std::uint32_t> last_id_;  // guarded by mutex_
    std::uint64_t last_end_ = 0;            // guarded by mutex_
};

}  // namespace ov::client
