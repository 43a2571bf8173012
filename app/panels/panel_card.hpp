#pragma once

#include <QMargins>
#include <QWidget>

namespace ov::app {

// The look of a panel's content: `content` with an inner margin of
// `padding`, on a rounded fill in the window colour, outlined inside its
// edge by a hairline in the primary colour at 8 % when `outlined`.
class PanelCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kOutlineOpacity = 0.08;

    PanelCard(QWidget* content, QMargins padding, bool outlined, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool outlined_;
};

}  // namespace ov::app
