#pragma once

#include <QLabel>
#include <QString>

namespace ov::app {

// One line of plain text (the caller keeps line breaks out of it) that, when wider than the label, is
// shortened with an ellipsis at `mode` (the middle keeps both ends of a file name). The whole text stays
// available as fullText() and as the accessible name.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    Qt::TextElideMode mode_;
    QString fullText_;
};

}  // namespace ov::app
