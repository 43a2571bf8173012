#pragma once

#include <QAbstractButton>
#include <QDateTime>

#include "app/model/recent.hpp"

class QAction;
class QLabel;

namespace ov::app {

// One recent connection as a flat button: a clock icon, the name over the
// grouped number (or the grouped number alone when it has no name) and how
// long ago it was last used. The whole row is the hit area; it is
// highlighted only while the pointer is over it. Its context menu forgets it.
class RecentRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 8;
    static constexpr qreal kHoverOpacity = 0.05;

    // `now` is when the time of last use is measured from.
    RecentRow(const Recent& recent, const QDateTime& now, QWidget* parent = nullptr);

    const Recent& recent() const { return recent_; }
    bool hovering() const { return hovering_; }
    QLabel* titleLabel() const { return title_; }
    // None when the record has no name.
    QLabel* numberLabel() const { return number_; }
    QLabel* timeLabel() const { return time_; }
    QAction* forgetAction() const { return forget_; }

    // Shows how long before `now` the record was last used.
    void measureFrom(const QDateTime& now);

signals:
    void forgetRequested(const QString& remoteID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    Recent recent_;
    bool hovering_ = false;
    QLabel* title_;
    QLabel* number_ = nullptr;
    QLabel* time_;
    QAction* forget_;
};

// How long ago `lastUsed` was, in words of the application's language.
QString lastUsedText(const QDateTime& lastUsed, const QDateTime& now);

}  // namespace ov::app
