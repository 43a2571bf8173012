/*
 * Hands out read space for a body in stages, so that memory grows with what has arrived. Callers
 * alternate room() and filled() until the body is whole, then take the frame; room_ remembers the
 * span between the two calls.
 */
#include "proto/framing/arriving_body.hpp"

#include <algorithm>
#include <utility>

namespace ov::proto {

ArrivingBody::ArrivingBody(std::size_t lead, std::size_t length)
    : lead_(lead),
      length_(length),
      half_(length - length / 2),
      stage_(length <= first_body_room ? Stage::into_frame : Stage::into_pieces) {
    if (stage_ == Stage::into_frame) frame_.resize(lead_ + length_);
}

std::span<std::uint8_t> ArrivingBody::room() {
    switch (stage_) {
        case Stage::into_frame:
            room_ = std::span<std::uint8_t>(frame_).subspan(lead_ + arrived_);
            break;
        case Stage::into_pieces: {
            // The cap at half_ makes arrived_ land on it exactly, which filled() tests for. A 1
            // MiB body gets pieces of 64, 64, 128 and 256 KiB.
            const std::size_t size = std::min(std::max(arrived_, first_body_room), half_ - arrived_);
            pieces_.push_back(Piece{std::make_unique_for_overwrite<std::uint8_t[]>(size), size});
            room_ = std::span<std::uint8_t>(pieces_.back().bytes.get(), size);
            break;
        }
        case Stage::into_staging:
            room_ = std::span<std::uint8_t>(staging_.get(), std::min(staging_size_, length_ - arrived_));
            break;
    }
    return room_;
}

void ArrivingBody::filled() {
    arrived_ += room_.size();
    // Must come before the stage change below, or the last piece would be appended a second time
    // from freed memory.
    if (stage_ == Stage::into_staging) frame_.insert(frame_.end(), room_.begin(), room_.end());
    if (stage_ == Stage::into_pieces && arrived_ == half_) move_pieces_into_frame();
    room_ = {};
}

void ArrivingBody::move_pieces_into_frame() {
    // One reservation for the whole frame, so later appends from staging do not reallocate.
    frame_.reserve(lead_ + length_);
    frame_.resize(lead_);
    for (Piece& piece : pieces_) {
        frame_.insert(frame_.end(), piece.bytes.get(), piece.bytes.get() + piece.size);
        piece.bytes.reset();
    }
    pieces_.clear();
    staging_size_ = std::min(first_body_room, length_ - arrived_);
    staging_ = std::make_unique_for_overwrite<std::uint8_t[]>(staging_size_);
    stage_ = Stage::into_staging;
}

std::vector<std::uint8_t> ArrivingBody::take() && {
    return std::move(frame_);
}

}  // namespace ov::proto
