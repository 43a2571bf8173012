#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "client/files/window.hpp"
#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client::share {

// Data chunks of a download are at most this long.
inline constexpr std::uint64_t download_chunk = 65536;

// The one download a session is sending: its file, how far it got and the
// window that paces it by the viewer's acknowledgements.
class Outgoing {
public:
    Outgoing(std::uint32_t id, std::string name, UniqueFd file, std::uint64_t size)
        : id_(id), name_(std::move(name)), file_(std::move(file)), size_(size) {}

    std::uint32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    std::uint64_t size() const { return size_; }

    // Whether a message is due and the window lets it go: the end notice
    // once everything is sent, else a chunk while the window has room.
    bool wants_to_send() const;

    // The next message: a chunk read from the file (reads run on the
    // runtime's blocking pool), or the end notice once every byte is sent.
    // A failed or short read gives the read error's text.
    asio::awaitable<Result<proto::HostToViewer, std::string>> next_message();

    // Records that the chunk just made was handed over.
    void chunk_handed_over(std::chrono::steady_clock::time_point at) { window_.sent(read_, at); }

    // Takes the viewer's acknowledgement of `offset` bytes; true once the
    // download is complete (the end notice went out and the whole size is
    // acknowledged). Acknowledgements outside what was sent are ignored.
    bool acked(std::uint64_t offset, std::chrono::steady_clock::time_point now);

private:
    std::uint32_t id_;
    std::string name_;
    UniqueFd file_;
    std::uint64_t size_;
    // Bytes read into chunks so far; the window counts those handed over.
    std::uint64_t read_ = 0;
    files::Window window_;
    bool done_ = false;
};

}  // namespace ov::client::share
