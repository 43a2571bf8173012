#pragma once

#include <cstddef>
#include <limits>

// Bounds on the fields of a message that our own peers and server never
// reach, checked as the message is decoded, before anything of it is kept.
// Every text, byte string and list of a record declares its bound next to
// its name (OV_WIRE_RECORD); these are the bounds they use.
namespace ov::proto {

// A path in the shared folder, in bytes (as long as a path the system opens).
inline constexpr std::size_t max_path_bytes = 4096;
// A name (of a file, a folder or a display), in bytes: 255 characters of any script.
inline constexpr std::size_t max_name_bytes = 1024;
// A reason, message or error shown to a person, in bytes: our texts are a
// line or two, an error with its context a few hundred bytes.
inline constexpr std::size_t max_text_bytes = 4096;
// An identifier the server hands out (a session, a user, a remote ID), in bytes.
inline constexpr std::size_t max_id_bytes = 256;
// A token of the web service (a signed set of claims of some hundred bytes,
// a requester's label among them), in bytes.
inline constexpr std::size_t max_token_bytes = 8192;
// A clipboard text, in bytes of UTF-8: larger texts are neither sent nor applied.
inline constexpr std::size_t max_clipboard_bytes = 1'000'000;

// The displays of one list.
inline constexpr std::size_t max_displays = 64;
// The screen sizes offered for one display.
inline constexpr std::size_t max_resolutions = 64;
// The entries of one folder listing.
inline constexpr std::size_t max_listing_entries = 5000;
// The socket addresses a client advertises for direct connections.
inline constexpr std::size_t max_addresses = 64;
// The hardware addresses of one wake request.
inline constexpr std::size_t max_wake_macs = 256;

// The data of one file chunk, sent or downloaded.
inline constexpr std::size_t max_file_chunk_bytes = 65536;
// One Opus packet as the host's encoder writes it.
inline constexpr std::size_t max_audio_packet_bytes = 4000;
// The parameter sets sent with a keyframe (one of each kind: VPS, SPS, PPS),
// and the bytes of each.
inline constexpr std::size_t max_parameter_sets = 3;
inline constexpr std::size_t max_parameter_set_bytes = 16384;
// One coded picture: as large as a frame may carry.
inline constexpr std::size_t max_picture_bytes = 16 * 1024 * 1024;

namespace wire {

inline constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

// The most a field may hold: bytes of a text or byte string, elements of a
// list; for a list of texts or byte strings, `each` bounds every element.
struct Bound {
    std::size_t most = unbounded;
    std::size_t each = unbounded;
};

}  // namespace wire
}  // namespace ov::proto
