/*
 * Both directions of the square code: painters ask white for the colour of each square, and read
 * turns the mean luma of the squares back into a number, refusing the picture at the first
 * doubtful one.
 */
#include "testing/glass/frame_number_code.hpp"

namespace ov::testing::frame_number_code {
namespace {

// Video-range luma runs from 16 (black) to 235 (white); coding noise stays
// well inside these bounds.
constexpr int kBlackBelow = 80;
constexpr int kWhiteAbove = 170;

// Mean luma of the middle half of square `index`.
int squareLuma(const std::uint8_t* luma, int stride, int index) {
    // A margin of 6 of the 24 pixels is left out on each side, so blur at a square's edges does
    // not reach the mean.
    const int left = squareLeft(index) + kSquare / 4;
    const int top = kTop + kSquare / 4;
    int sum = 0;
    for (int y = top; y < top + kSquare / 2; ++y) {
        for (int x = left; x < left + kSquare / 2; ++x) sum += luma[y * stride + x];
    }
    return sum / (kSquare / 2 * kSquare / 2);
}

}  // namespace

bool white(std::uint32_t number, int index) {
    if (index == 0) return true;
    if (index == kSquares - 1) return false;
    // Index 1 shifts by 15 for the top bit, index 16 by 0 for the lowest. Higher bits are not
    // shown, so 65537 reads back as 1.
    return ((number >> (kBits - index)) & 1U) != 0;
}

std::optional<std::uint32_t> read(const std::uint8_t* luma, int stride, int width, int height) {
    // The row ends at x = 24 + 18 * 24 = 456 and y = 48; a smaller plane would be read out of
    // bounds.
    if (width < squareLeft(kSquares) || height < kTop + kSquare) return std::nullopt;
    std::uint32_t number = 0;
    for (int index = 0; index < kSquares; ++index) {
        const int value = squareLuma(luma, stride, index);
        const bool isWhite = value > kWhiteAbove;
        if (!isWhite && value >= kBlackBelow) return std::nullopt;
        if (index == 0 || index == kSquares - 1) {
            if (isWhite != white(0, index)) return std::nullopt;
            continue;
        }
        number = number << 1 | (isWhite ? 1U : 0U);
    }
    return number;
}

}  // namespace ov::testing::frame_number_code
