#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/panels/panel_positions.hpp"

namespace ov::app {

// The window of a floating panel: frameless, a tool window kept on top,
// shown without taking focus, holding one content widget at its size, with
// rounded corners cut out (a desktop without compositing draws no
// transparency) and moved by dragging its background. It never leaves the
// usable area of its screen, also as it grows.
class PanelWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 12;

    PanelWindow();

    // Puts `content` in place of the previous content, which is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Puts the window at `position` on the primary screen's usable area, now
    // and whenever its size changes, until its background is dragged.
    void anchor(PanelPosition position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();

    QPointer<QWidget> content_;
    PanelPosition anchor_ = nullptr;
    // Where the background was grabbed, relative to the window, while it is dragged by hand.
    std::optional<QPoint> grab_;
};

}  // namespace ov::app
