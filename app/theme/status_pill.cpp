#include "app/theme/status_pill.h"

#include "app/theme/fonts.h"
#include "app/theme/l10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <functional>
#include <utility>

namespace ov::app {
namespace {

class Dot final : public QWidget {
public:
    Dot(std::function<QColor()> colour, QWidget* parent) : QWidget(parent), colour_(std::move(colour)) {
        setFixedSize(StatusPill::kDotDiameter, StatusPill::kDotDiameter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    std::function<QColor()> colour_;
};

}  // namespace

StatusPill::StatusPill(const QColor& colour, const QString& textKey, QWidget* parent)
    : QWidget(parent),
      colour_(colour),
      textKey_(textKey),
      dot_(new Dot([this] { return colour_; }, this)),
      label_(new QLabel(this)) {
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(ov::app::font(TextStyle::Callout));
    label_->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(dot_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    showText();
}

void StatusPill::setColor(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    dot_->update();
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
    if (event->type() == QEvent::LanguageChange) showText();
    QWidget::changeEvent(event);
}

void StatusPill::showText() {
    label_->setText(l10n::L(textKey_));
}

}  // namespace ov::app
