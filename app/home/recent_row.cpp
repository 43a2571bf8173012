/*
 * Builds one clickable row for a recent connection and keeps its texts current. The constructor
 * lays out the labels from its own copy of the record, then calls measureFrom, which fills in the
 * time and the spoken name and can be called again with a later time. Pointer events drive a hover
 * flag, and the paint handler draws just the highlight, because the labels are child widgets that
 * paint themselves. Forgetting is only signalled here; the record stays until a listener acts on
 * it.
 */
#include "app/home/recent_row.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/shown_text.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/relative_time.hpp"
#include "app/theme/remote_id_format.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

constexpr int kIconWidth = 18;
constexpr int kIconSize = 14;

QLabel* clockIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setFixedWidth(kIconWidth);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        symbol(u"clock.arrow.circlepath", secondaryColor(parent->palette())).pixmap(kIconSize, kIconSize));
    return icon;
}

}  // namespace

// The time is passed on as ISO text in UTC, the form relativeTime is given here. When it yields no
// value the result is an empty string, which measureFrom leaves out of the spoken name.
QString lastUsedText(const QDateTime& lastUsed, const QDateTime& now) {
    return relativeTime(lastUsed.toUTC().toString(Qt::ISODateWithMs), now, kit::appLocale(),
                        RelativeStyle::named)
        .value_or(QString());
}

RecentRow::RecentRow(const Recent& recent, const QDateTime& now, QWidget* parent)
    : QAbstractButton(parent), recent_(recent) {
    const QString grouped = RemoteIDFormat::format(recent.remoteID);
    // With a name, the name is the title and the number gets a label of its own below. Without
    // one, the number is the title and number_ stays null, so each use of number_ must check it
    // first.
    title_ = styledLabel(recent.name ? shownPeerText(*recent.name, maxShownName) : grouped, TextStyle::Body,
                         false, this);
    if (recent.name) number_ = styledLabel(grouped, TextStyle::Caption, true, this);
    time_ = styledLabel(QString(), TextStyle::Caption, true, this);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    text->addWidget(title_);
    if (number_) text->addWidget(number_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(clockIcon(this), 0, Qt::AlignVCenter);
    row->addLayout(text);
    row->addStretch(1);
    row->addWidget(time_, 0, Qt::AlignVCenter);

    // The labels are part of the button: clicks on them are clicks on the row.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // This must come after the labels are made, since it writes to time_ and reads the texts of
    // the others.
    measureFrom(now);

    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    forget_ = new QAction(kit::L(QStringLiteral("Quitar de recientes")), this);
    connect(forget_, &QAction::triggered, this, [this] { emit forgetRequested(recent_.remoteID); });
    addAction(forget_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void RecentRow::measureFrom(const QDateTime& now) {
    time_->setText(lastUsedText(recent_.lastUsed, now));
    // One name for a screen reader: what the row shows, in reading order.
    QStringList spoken{title_->text()};
    // A named row is spoken as "name, number, time", an unnamed one as "number, time".
    if (number_) spoken.append(number_->text());
    if (!time_->text().isEmpty()) spoken.append(time_->text());
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

void RecentRow::setHovering(bool hovering) {
    // Only a real change of state asks for a repaint.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    update();
}

void RecentRow::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void RecentRow::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void RecentRow::paintEvent(QPaintEvent*) {
    // QAbstractButton leaves painting to its subclasses, so there is no base call, and a row
    // without the pointer shows nothing but its labels.
    if (!hovering_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primaryColor(palette()), kHoverOpacity));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

}  // namespace ov::app
