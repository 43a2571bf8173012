#pragma once

#include <QWidget>

namespace ov::app {

// Shown over the remote screen while files are dragged over it: a dashed
// frame in the accent colour over a dark veil, "Soltar para enviar al otro
// equipo" in its centre. It takes no mouse or drag events: the drop reaches
// the screen beneath it.
class DropHint : public QWidget {
    Q_OBJECT

public:
    static constexpr int kInset = 12;
    static constexpr qreal kCornerRadius = 14;
    static constexpr qreal kLineWidth = 3;

    explicit DropHint(QWidget* parent = nullptr);

    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ov::app
