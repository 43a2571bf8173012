#pragma once

#include <QString>
#include <QWidget>

#include <array>

#include "kit/frames/latency_stats.hpp"

class QLabel;

namespace ov::app {

class ViewerSession;

// One row of the statistics panel: its title and its value.
struct StatsRow {
    QString label;
    QString value;

    bool operator==(const StatsRow&) const = default;
};

// Image size and frame rate, bandwidth, round trip and decode time, in this order.
std::array<StatsRow, 4> statsRows(const kit::StatsSnapshot& stats, double rttMs);

// The small dark panel with a session's video statistics over the remote
// screen. Follows the session's stats and rttMs.
class StatsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 10;
    static constexpr int kColumnSpacing = 14;
    static constexpr int kRowSpacing = 4;
    static constexpr qreal kCornerRadius = 8;

    explicit StatsPanel(ViewerSession& session, QWidget* parent = nullptr);

    // The values shown, row by row.
    std::array<StatsRow, 4> shownRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    ViewerSession& session_;
    std::array<QLabel*, 4> labels_{};
    std::array<QLabel*, 4> values_{};
};

}  // namespace ov::app
