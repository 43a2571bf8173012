#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Room for a frame's body that follows what has arrived of it.
namespace ov::proto {

// The room first made for a frame's body; a body up to this size gets room for
// all of it at once, a larger one gets room as it arrives, so that a length
// the peer never fills costs little.
inline constexpr std::size_t first_body_room = 64 * 1024;

// A frame's body of an announced length, filled by one read after another:
// `room()` is where the next read goes, `filled()` says it went there.
//
// A body within the first room is read straight into the frame, as a read of
// the announced length would. A larger one is read in pieces while less than
// half of it has arrived, each piece at most the size of what arrived before
// it; once half has arrived the frame gets room for all of it, the pieces are
// moved in and freed, and the rest comes through a small staging buffer. So
// the memory held is never more than three times what arrived (plus the first
// room), each byte of a larger body is copied once after it is read and none
// is zero-filled first, and the frame handed out has no room beyond its size.
class ArrivingBody {
public:
    // A frame of `lead` bytes before a body of `length` bytes.
    ArrivingBody(std::size_t lead, std::size_t length);

    bool whole() const { return arrived_ == length_; }

    // Where the next bytes of the body go; not empty while the body is not whole.
    std::span<std::uint8_t> room();

    // The last room given is filled.
    void filled();

    // The frame once the body is whole: `lead` bytes, then the body.
    std::vector<std::uint8_t> take() &&;

private:
    // Where arriving bytes are read to.
    enum class Stage {
        into_frame,    // straight into the frame, which has room for the body
        into_pieces,   // into pieces, until half the body has arrived
        into_staging,  // into the staging buffer, then appended to the frame
    };

    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
    };

    void move_pieces_into_frame();

    std::size_t lead_;
    std::size_t length_;
    std::size_t half_;
    Stage stage_;
    std::size_t arrived_ = 0;
    std::vector<Piece> pieces_;
    std::unique_ptr<std::uint8_t[]> staging_;
    std::size_t staging_size_ = 0;
    std::span<std::uint8_t> room_;
    std::vector<std::uint8_t> frame_;
};

}  // namespace ov::proto
