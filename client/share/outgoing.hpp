#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "client/files/chunk_reader.hpp"
#include "client/files/window.hpp"
#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::share {

// Data chunks of a download are at most this long: as long as a viewer takes.
inline constexpr std::uint64_t download_chunk = proto::max_file_chunk_bytes;
// Chunks read from the file per trip to the blocking pool.
inline constexpr std::size_t chunks_per_read = 16;

// The one download a session is sending: its file, how far it got and the
// window that paces it by the viewer's acknowledgements and by what still
// waits in `transport`, the session stream's (none for a stream that takes
// bytes straight to the peer).
class Outgoing {
public:
    Outgoing(std::uint32_t id, std::string name, UniqueFd file, std::uint64_t size,
             std::shared_ptr<const proto::SendProgress> transport)
        : id_(id),
          name_(std::move(name)),
          size_(size),
          reader_(std::move(file), size, download_chunk, chunks_per_read),
          transport_(std::move(transport)) {}

    std::uint32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    std::uint64_t size() const { return size_; }

    // Whether a message is due and the window lets it go: the end notice
    // once everything is sent, else a chunk while the window has room.
    bool wants_to_send() const;

    // The next message: a chunk read from the file (reads run on the
    // runtime's blocking pool, several chunks at a time), or the end notice
    // once every byte is sent.
    // A failed or short read gives the read error's text.
    asio::awaitable<Result<proto::HostToViewer, std::string>> next_message();

    // Records that the chunk just made was handed over.
    void chunk_handed_over(std::chrono::steady_clock::time_point at) { window_.sent(reader_.offset(), at); }

    // Takes the viewer's acknowledgement of `offset` bytes; true once the
    // download is complete (the end notice went out and the whole size is
    // acknowledged). Acknowledgements outside what was sent are ignored.
    bool acked(std::uint64_t offset, std::chrono::steady_clock::time_point now);

private:
    std::uint32_t id_;
    std::string name_;
    std::uint64_t size_;
    // Its offset counts the bytes made into chunks; the window counts those
    // handed over.
    files::ChunkReader reader_;
    files::Window window_;
    std::shared_ptr<const proto::SendProgress> transport_;
    bool done_ = false;
};

}  // namespace ov::client::share
