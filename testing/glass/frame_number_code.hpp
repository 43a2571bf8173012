#pragma once

#include <cstdint>
#include <optional>

// A frame number as a row of black and white squares at the top left of the
// screen, big enough to come through a video encoder unharmed: a white start
// square, the number's bits (most significant first), a black stop square.
namespace ov::testing::frame_number_code {

constexpr int kBits = 16;
constexpr int kSquare = 24;  // pixels each side
constexpr int kLeft = 24;
constexpr int kTop = 24;
constexpr int kSquares = kBits + 2;

// Whether square `index` (0 .. kSquares-1) is white for `number`.
bool white(std::uint32_t number, int index);

// Left edge of square `index`.
constexpr int squareLeft(int index) {
    return kLeft + index * kSquare;
}

// The number in a luma plane; nothing when the row is not there or a square
// is neither plainly white nor plainly black (a picture caught mid-change).
std::optional<std::uint32_t> read(const std::uint8_t* luma, int stride, int width, int height);

}  // namespace ov::testing::frame_number_code
