/*
 * Lays out a centred icon and text once, in the constructor, and paints a veil and a dashed frame
 * behind them at each paint event. Veil and frame share one rectangle, so the dashes run along the
 * veil's edge.
 */
#include "app/session_window/drop_hint.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>

#include "app/theme/brand.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

namespace {
constexpr int kIconSize = 22;
}

DropHint::DropHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbol(u"arrow.down.doc", Qt::white).pixmap(kIconSize, kIconSize));
    QFont titleFont = ov::app::font(TextStyle::Title3);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new QLabel(kit::L(QStringLiteral("Soltar para enviar al otro equipo")), this);
    // title() looks the label up by this name, so the two strings must change together.
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(titleFont);
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(white);
    auto* row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch();
}

QString DropHint::title() const {
    return findChild<QLabel*>(QStringLiteral("title"))->text();
}

void DropHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the edge.
    const QRectF frame =
        QRectF(rect()).adjusted(kLineWidth / 2, kLineWidth / 2, -kLineWidth / 2, -kLineWidth / 2);
    // The veil is filled without a pen and the frame drawn after it without a brush: the dashes
    // lie on top, and the translucent black is not laid down twice, which would darken it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 89));  // black at 35 %
    painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
    // Flat caps keep the dashes to their length; round or square ones would add 1.5 points at each
    // end and narrow the gap of 6 to 3.
    QPen dashed(Brand::accent(), kLineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // 10 points drawn, 6 left out, in units of the line width.
    dashed.setDashPattern({10 / kLineWidth, 6 / kLineWidth});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
}

}  // namespace ov::app
