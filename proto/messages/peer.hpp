/*
 * Defines what a viewer and a host can say to each other, as plain records gathered into one
 * variant per direction. OV_WIRE_RECORD names the fields of a record for the generic code that
 * encodes, decodes, prints and measures it, with a bound beside those of variable length. Since a
 * variant's position is its tag, a new message belongs at the end of its family: one inserted
 * before Ping would move Ping from tag 2 to 3 and shift all that follow. File transfers, folder
 * listings and downloads span several messages, tied together by a number that each of them
 * repeats.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/messages/types.hpp"

// The messages of a session between a viewer and a host.
// The position of a variant in its family is its tag on the wire.
namespace ov::proto {

namespace to_host {
// The viewer's first message, sent in plain.
struct Hello {
    std::string session_id;
    // The debug form hides this field and `viewer_key` by their names (is_sensitive_field), so a
    // rename here must be followed there.
    Bytes32 secret{};
    Bytes32 viewer_key{};
    std::vector<VideoCodec> codecs;
    // The bound is the number of codecs the enum has: enough for a list that names each once,
    // while a longer one is refused.
    OV_WIRE_RECORD(Hello, (session_id, max_id_bytes), secret, viewer_key,
                   (codecs, wire::enum_count<VideoCodec>()))
};
// Has no fields, so its encoding is the tag alone.
struct KeyframeRequest {
    OV_WIRE_RECORD(KeyframeRequest)
};
struct Ping {
    // The first ping of a session carries `file_probe` instead of a time.
    static constexpr std::uint64_t file_probe = UINT64_MAX;
    // The largest value is taken by `file_probe`, so a real time must never equal it.
    std::uint64_t time_us{};
    OV_WIRE_RECORD(Ping, time_us)
};
struct Input {
    InputEvent event;
    OV_WIRE_RECORD(Input, event)
};
struct Clipboard {
    std::string text;
    // The bound counts bytes, not characters: 400,000 characters of three bytes each make
    // 1,200,000 and are refused.
    OV_WIRE_RECORD(Clipboard, (text, max_clipboard_bytes))
};
struct SelectDisplay {
    std::uint32_t display_id{};
    OV_WIRE_RECORD(SelectDisplay, display_id)
};
struct Close {
    OV_WIRE_RECORD(Close)
};
struct FileOffer {
    // FileChunk, FileEnd, FileCancel and the host's FileAck carry no name, so this number is all
    // that ties them to the offer.
    std::uint32_t id{};
    std::string name;
    std::uint64_t size{};
    std::uint32_t index{};
    std::uint32_t count{};
    OV_WIRE_RECORD(FileOffer, id, (name, max_name_bytes), size, index, count)
};
struct FileChunk {
    std::uint32_t id{};
    std::uint64_t offset{};
    Bytes data;
    // A chunk holds at most 65,536 bytes, so a file of 150,000 needs at least three: two full ones
    // and one of 18,928.
    OV_WIRE_RECORD(FileChunk, id, offset, (data, max_file_chunk_bytes))
};
struct FileEnd {
    std::uint32_t id{};
    OV_WIRE_RECORD(FileEnd, id)
};
struct FileCancel {
    std::uint32_t id{};
    OV_WIRE_RECORD(FileCancel, id)
};
struct SetResolution {
    std::uint32_t width{};
    std::uint32_t height{};
    OV_WIRE_RECORD(SetResolution, width, height)
};
struct Browse {
    // Comes back in Listing::req, which lets a viewer match a listing to its request when several
    // are under way.
    std::uint32_t req{};
    std::string path;
    OV_WIRE_RECORD(Browse, req, (path, max_path_bytes))
};
struct Download {
    // Repeated by the host's DownloadStart, DownloadChunk, DownloadEnd and DownloadDone, and by
    // the viewer's DownloadAck and DownloadCancel. Downloads have messages of their own, apart
    // from the FileOffer family that runs the other way.
    std::uint32_t id{};
    std::string path;
    OV_WIRE_RECORD(Download, id, (path, max_path_bytes))
};
struct DownloadAck {
    std::uint32_t id{};
    std::uint64_t offset{};
    OV_WIRE_RECORD(DownloadAck, id, offset)
};
struct DownloadCancel {
    std::uint32_t id{};
    OV_WIRE_RECORD(DownloadCancel, id)
};
struct SetAudio {
    bool on{};
    OV_WIRE_RECORD(SetAudio, on)
};
}  // namespace to_host

using ViewerToHost =
    std::variant<to_host::Hello, to_host::KeyframeRequest, to_host::Ping, to_host::Input, to_host::Clipboard,
                 to_host::SelectDisplay, to_host::Close, to_host::FileOffer, to_host::FileChunk,
                 to_host::FileEnd, to_host::FileCancel, to_host::SetResolution, to_host::Browse,
                 to_host::Download, to_host::DownloadAck, to_host::DownloadCancel, to_host::SetAudio>;

namespace to_viewer {
// The host's answer to Hello, sent in plain.
struct HostKey {
    // Hidden in debug forms because of its name, like the viewer's key in Hello.
    Bytes32 key{};
    OV_WIRE_RECORD(HostKey, key)
};
struct Frame {
    VideoFrame frame;
    OV_WIRE_RECORD(Frame, frame)
};
struct Echo {
    // As wide as Ping::time_us, so any value of a ping fits unchanged, `file_probe` included.
    std::uint64_t time_us{};
    OV_WIRE_RECORD(Echo, time_us)
};
struct Displays {
    std::vector<DisplayInfo> displays;
    std::uint32_t current{};
    OV_WIRE_RECORD(Displays, (displays, max_displays), current)
};
struct ControlAllowed {
    bool allowed{};
    OV_WIRE_RECORD(ControlAllowed, allowed)
};
struct Clipboard {
    std::string text;
    OV_WIRE_RECORD(Clipboard, (text, max_clipboard_bytes))
};
struct Closed {
    std::string reason;
    OV_WIRE_RECORD(Closed, (reason, max_text_bytes))
};
struct FileLimits {
    std::uint64_t limit{};
    // May be absent, whereas FileFailed below has to name a refusal.
    std::optional<FileRefusal> refusal;
    OV_WIRE_RECORD(FileLimits, limit, refusal)
};
struct FileAck {
    std::uint32_t id{};
    std::uint64_t offset{};
    OV_WIRE_RECORD(FileAck, id, offset)
};
struct FileSaved {
    std::uint32_t id{};
    std::string name;
    OV_WIRE_RECORD(FileSaved, id, (name, max_name_bytes))
};
struct FileFailed {
    std::uint32_t id{};
    // Starts as the enumerator with value 0, so a sender must set it or it reports that one.
    FileRefusal refusal{};
    std::string message;
    OV_WIRE_RECORD(FileFailed, id, refusal, (message, max_text_bytes))
};
struct ResolutionAllowed {
    OV_WIRE_RECORD(ResolutionAllowed)
};
struct SharedRoot {
    std::string name;
    OV_WIRE_RECORD(SharedRoot, (name, max_name_bytes))
};
struct Listing {
    std::uint32_t req{};
    std::string path;
    std::vector<RemoteEntry> entries;
    // Separate from `entries`, so an empty folder can be told from a listing that failed.
    std::optional<std::string> error;
    // A folder with more than 5000 entries must be cut before it is sent: the bound refuses the
    // whole message, not just the surplus. For `error` the bound applies to the text, when there
    // is one.
    OV_WIRE_RECORD(Listing, req, (path, max_path_bytes), (entries, max_listing_entries), (error, max_text_bytes))
};
struct DownloadStart {
    std::uint32_t id{};
    std::string name;
    std::uint64_t size{};
    OV_WIRE_RECORD(DownloadStart, id, (name, max_name_bytes), size)
};
struct DownloadChunk {
    std::uint32_t id{};
    std::uint64_t offset{};
    Bytes data;
    OV_WIRE_RECORD(DownloadChunk, id, offset, (data, max_file_chunk_bytes))
};
struct DownloadEnd {
    std::uint32_t id{};
    OV_WIRE_RECORD(DownloadEnd, id)
};
struct DownloadDone {
    std::uint32_t id{};
    std::optional<FileRefusal> refusal;
    // Not optional, unlike AudioState::message: without a text it still travels, as an empty
    // string.
    std::string message;
    OV_WIRE_RECORD(DownloadDone, id, refusal, (message, max_text_bytes))
};
struct AudioAllowed {
    OV_WIRE_RECORD(AudioAllowed)
};
struct AudioState {
    bool on{};
    std::optional<std::string> message;
    OV_WIRE_RECORD(AudioState, on, (message, max_text_bytes))
};
struct AudioPacket {
    std::uint32_t seq{};
    Bytes data;
    // The bound is that of one Opus packet, so packets cannot be joined freely into one message.
    OV_WIRE_RECORD(AudioPacket, seq, (data, max_audio_packet_bytes))
};
struct Resolutions {
    std::uint32_t display_id{};
    std::vector<Resolution> sizes;
    // Sizes are given for one display per message, at most 64 of them.
    OV_WIRE_RECORD(Resolutions, display_id, (sizes, max_resolutions))
};
}  // namespace to_viewer

using HostToViewer = std::variant<
    to_viewer::HostKey, to_viewer::Frame, to_viewer::Echo, to_viewer::Displays, to_viewer::ControlAllowed,
    to_viewer::Clipboard, to_viewer::Closed, to_viewer::FileLimits, to_viewer::FileAck, to_viewer::FileSaved,
    to_viewer::FileFailed, to_viewer::ResolutionAllowed, to_viewer::SharedRoot, to_viewer::Listing,
    to_viewer::DownloadStart, to_viewer::DownloadChunk, to_viewer::DownloadEnd, to_viewer::DownloadDone,
    to_viewer::AudioAllowed, to_viewer::AudioState, to_viewer::AudioPacket, to_viewer::Resolutions>;

}  // namespace ov::proto
