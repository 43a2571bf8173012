/*
 * Turns a plain line edit into a number field that regroups its text after each edit by the user
 * and puts the cursor back by counting digits, not characters. The outline's colour and width are
 * worked out from the focus at paint time, so the focus handlers only ask for a repaint.
 */
#include "app/home/remote_id_field.hpp"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/brand.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/remote_id_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

constexpr int kHorizontalPadding = 14;
constexpr int kVerticalPadding = 10;
constexpr qreal kFontSize = 26;

// Where the cursor goes in `grouped` to stay after the same number of digits.
int positionAfterDigits(const QString& grouped, qsizetype digits) {
    qsizetype seen = 0;
    for (qsizetype i = 0; i < grouped.size(); ++i) {
        // For "123 456" and 3 digits this returns 3, just before the space; for 4 digits it
        // returns 5, past the space and the "4". A count the text does not reach gives the end.
        if (seen == digits) return static_cast<int>(i);
        if (grouped[i] != u' ') ++seen;
    }
    return static_cast<int>(grouped.size());
}

}  // namespace

RemoteIDField::RemoteIDField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setPlaceholderText(kit::L(QStringLiteral("000 000 000")));
    setFont(systemFont(kFontSize, QFont::Medium));
    setTextMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The rounded fill is painted here; the line edit's own stays clear.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    // textEdited is emitted for the user's edits but not for setText, so group can replace the
    // text without calling itself again.
    connect(this, &QLineEdit::textEdited, this, &RemoteIDField::group);
}

void RemoteIDField::group(const QString& edited) {
    const QString grouped = RemoteIDFormat::format(edited);
    // The cursor has to be read before setText, which moves it to the end. With "1234" and the
    // cursor at 4, four digits precede it, and in "123 4" that is position 5.
    const qsizetype digitsBeforeCursor = RemoteIDFormat::digits(edited.left(cursorPosition())).size();
    if (grouped != edited) {
        setText(grouped);
        setCursorPosition(positionAfterDigits(grouped, digitsBeforeCursor));
    }
    // Listeners are told after the replacement, and also when the edit was grouped already.
    emit idEdited();
}

QColor RemoteIDField::outlineColor() const {
    if (hasFocus()) return Brand::accent();
    return withOpacity(primaryColor(parentWidget() ? parentWidget()->palette() : palette()), kLineOpacity);
}

qreal RemoteIDField::outlineWidth() const {
    return hasFocus() ? kFocusedLineWidth : kLineWidth;
}

void RemoteIDField::paintEvent(QPaintEvent* event) {
    {
        // This painter lives in a block of its own: it must be finished before the base class
        // opens another on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = controlBackground(parentWidget() ? parentWidget()->palette() : palette());
        const qreal width = outlineWidth();
        // A pen is centred on its path, so the path is moved in by half the width to keep the
        // whole line inside the field. Focused, with width 2, that is 1 on each side and a radius
        // of 9 instead of 10.
        const QRectF edge = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.setPen(QPen(outlineColor(), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, kCornerRadius - width / 2, kCornerRadius - width / 2);
    }
    // The base class draws the text and cursor last, over the fill; its own Base is transparent
    // and does not cover it.
    QLineEdit::paintEvent(event);
}

void RemoteIDField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    update();
}

void RemoteIDField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
}

}  // namespace ov::app
