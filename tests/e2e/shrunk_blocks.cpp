#include "tests/e2e/shrunk_blocks.hpp"

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace ov::testing {
namespace {

bool near(QRgb pixel, const QColor& colour) {
    constexpr int tolerance = 48;
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Where the widest patch of one colour lies in a picture, and how many of
// its pixels there are. The picture of the screen holds the session window,
// and so itself again, smaller: only the runs joined to the widest one, row
// by row, belong to its patch, so the smaller copies are left out whatever
// the picture's scale.
struct Found {
    QRect bounds;
    int count = 0;
};

struct Run {
    int y, x, width;
    bool overlaps(const Run& other) const { return x < other.x + other.width && other.x < x + width; }
};

std::vector<Run> runsOf(const QImage& picture, const QColor& colour) {
    std::vector<Run> runs;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width();) {
            if (!near(line[x], colour)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width() && near(line[x], colour)) ++x;
            runs.push_back({y, start, x - start});
        }
    }
    return runs;
}

Found find(const QImage& picture, const QColor& colour) {
    const std::vector<Run> runs = runsOf(picture, colour);
    if (runs.empty()) return {};
    const auto widest = std::max_element(runs.begin(), runs.end(),
                                         [](const Run& a, const Run& b) { return a.width < b.width; });
    // Runs come row by row, so the patch grows from the widest run upwards
    // and downwards, a row at a time.
    std::vector<bool> joined(runs.size(), false);
    joined[widest - runs.begin()] = true;
    const auto grow = [&](auto first, auto last) {
        for (auto run = first; run != last; ++run) {
            for (auto other = first; other != run; ++other) {
                if (joined[&*other - runs.data()] && std::abs(other->y - run->y) == 1 &&
                    other->overlaps(*run)) {
                    joined[&*run - runs.data()] = true;
                    break;
                }
            }
        }
    };
    grow(widest, runs.end());
    grow(std::make_reverse_iterator(widest + 1), runs.rend());
    Found found;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!joined[i]) continue;
        found.bounds = found.bounds.united(QRect(runs[i].x, runs[i].y, runs[i].width, 1));
        found.count += runs[i].width;
    }
    return found;
}

}  // namespace

const std::vector<QColor> kBlockColours = {QColor(0xE0, 0x20, 0x20), QColor(0x20, 0xC0, 0x40),
                                           QColor(0x20, 0x40, 0xE0), QColor(0xF0, 0xD0, 0x10)};

QRect widestPatch(const QImage& picture, const QColor& colour) {
    return find(picture, colour).bounds;
}

::testing::AssertionResult showsShrunkBlocks(const QImage& picture, const QSize& block) {
    std::vector<Found> found;
    for (const QColor& colour : kBlockColours) {
        found.push_back(find(picture, colour));
        const Found& patch = found.back();
        if (patch.count < 100) {
            return ::testing::AssertionFailure() << "colour " << colour.name().toStdString() << " is missing";
        }
        if (patch.count < patch.bounds.width() * patch.bounds.height() * 8 / 10) {
            return ::testing::AssertionFailure()
                   << "colour " << colour.name().toStdString() << " is scattered";
        }
        if (patch.bounds.width() >= block.width()) {
            return ::testing::AssertionFailure()
                   << "colour " << colour.name().toStdString() << " is not shrunk";
        }
    }
    const QPoint red = found[0].bounds.center(), green = found[1].bounds.center();
    const QPoint blue = found[2].bounds.center(), yellow = found[3].bounds.center();
    if (!(red.x() < green.x() && blue.x() < yellow.x() && red.y() < blue.y() && green.y() < yellow.y())) {
        return ::testing::AssertionFailure() << "the blocks are out of order";
    }
    return ::testing::AssertionSuccess();
}

std::optional<QRectF> screenPictureIn(const QImage& picture, const QRect& blocks, const QSize& screen) {
    // The first block's top left corner and the last one's bottom right.
    const Found first = find(picture, kBlockColours.front());
    const Found last = find(picture, kBlockColours.back());
    if (first.count == 0 || last.count == 0) return std::nullopt;
    const QRectF shown(QPointF(first.bounds.topLeft()), QPointF(last.bounds.bottomRight()) + QPointF(1, 1));
    const double xScale = shown.width() / blocks.width();
    const double yScale = shown.height() / blocks.height();
    return QRectF(shown.left() - blocks.left() * xScale, shown.top() - blocks.top() * yScale,
                  screen.width() * xScale, screen.height() * yScale);
}

}  // namespace ov::testing
