/*
 * Shows a dot and a label side by side and keeps the text's key, not only its translation, so that
 * the text can be looked up again. The constructor, a new key and a language change all go through
 * showText(), which needs the label to exist already.
 */
#include "app/theme/status_pill.hpp"

#include "app/theme/fonts.hpp"
#include "kit/l10n/localisation.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ov::app {

// The pill's dot: a filled circle.
class StatusDot final : public QWidget {
public:
    StatusDot(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        setFixedSize(StatusPill::kDotDiameter, StatusPill::kDotDiameter);
    }

    void setColour(const QColor& colour) {
        colour_ = colour;
        // The dot paints itself, so nothing on screen changes until a repaint is requested.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        // The circle fills the whole widget; its fixed square size keeps it round.
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

StatusPill::StatusPill(const QColor& colour, const QString& textKey, QWidget* parent)
    : QWidget(parent),
      colour_(colour),
      textKey_(textKey),
      dot_(new StatusDot(colour, this)),
      label_(new QLabel(this)) {
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(ov::app::font(TextStyle::Callout));
    label_->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(dot_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    // The pill may shrink below its preferred width but does not take spare room in a layout.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    showText();
}

void StatusPill::setColor(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    dot_->setColour(colour);
}

void StatusPill::setText(const QString& textKey) {
    if (textKey == textKey_) return;
    textKey_ = textKey;
    showText();
}

QString StatusPill::text() const {
    return label_->text();
}

void StatusPill::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange) showText();
    QWidget::changeEvent(event);
}

void StatusPill::showText() {
    label_->setText(kit::L(textKey_));
}

}  // namespace ov::app
