#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace ov::app {

class StatusDot;

// A coloured dot followed by a short status text. The owner picks both; the
// text is a localisation key, looked up each time the language changes and
// shown as it is when there is no entry for it.
class StatusPill : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDotDiameter = 7;
    static constexpr int kSpacing = 6;

    StatusPill(const QColor& colour, const QString& textKey, QWidget* parent = nullptr);

    void setColor(const QColor& colour);
    void setText(const QString& textKey);

    QColor color() const { return colour_; }
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showText();

    QColor colour_;
    QString textKey_;
    StatusDot* dot_;
    QLabel* label_;
};

}  // namespace ov::app
