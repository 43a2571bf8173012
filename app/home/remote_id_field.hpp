#pragma once

#include <QLineEdit>

namespace ov::app {

// The field a remote ID is typed into. Every edit (a keystroke, a deletion,
// a paste) is replaced at once by its digits grouped by three, so the field
// never shows anything else and never more than nine digits; the cursor
// stays after the digit it followed. Drawn without a frame of its own on a
// rounded fill, outlined in the accent colour while it has the focus.
class RemoteIDField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr qreal kFocusedLineWidth = 2;
    static constexpr qreal kLineWidth = 1;
    static constexpr qreal kLineOpacity = 0.12;

    explicit RemoteIDField(QWidget* parent = nullptr);

    // The outline as it is drawn now: its colour and width.
    QColor outlineColor() const;
    qreal outlineWidth() const;

signals:
    // The user changed the text; it is grouped already.
    void idEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void group(const QString& edited);
};

}  // namespace ov::app
