#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "proto/messages/types.hpp"

namespace ov::client::files {

// Why a received file was refused, with the text shown to the person on the
// sending side.
struct Refusal {
    proto::FileRefusal kind{};
    std::string message;
    // Of a file refused before any byte because the disk has too little
    // room: the free space the disk would need for it.
    std::optional<std::uint64_t> room_needed;

    bool operator==(const Refusal&) const = default;
};

// The text the person on the sending side reads for a refusal. A value with
// no text of its own reads as a save failure.
std::string refusal_text(proto::FileRefusal kind);

// A full disk, told on the computer that disk belongs to.
inline constexpr std::string_view no_space_here = "No queda espacio en el disco de este equipo";

// A refusal for room as the application receives it: `text`, then ": " and
// the free space the disk would need, in bytes, which the application
// writes as it writes sizes.
std::string with_room_needed(std::string_view text, std::uint64_t room_needed);

// A refusal of `kind` with its text.
Refusal refusal(proto::FileRefusal kind);

// The disk lacks room for the file: it would need `room_needed` bytes free.
Refusal no_room_refusal(std::uint64_t room_needed);

// The file arrived out of order, too long, too short or for another id.
Refusal incomplete_refusal();

// A file-system error while receiving: logged as a warning "incoming file";
// a full disk becomes NoSpace, every other error SaveFailed.
Refusal io_refusal(std::error_code error);

}  // namespace ov::client::files
