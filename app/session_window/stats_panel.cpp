/*
 * Turns a session's video statistics into four rows of text and shows them in a translucent panel.
 * The label grid is built once; after that sync() only replaces the texts, whenever the statistics
 * or the round trip time change. statsRows() does the formatting without touching a widget, and
 * its row order is the grid's row order.
 */
#include "app/session_window/stats_panel.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/theme/fonts.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;

std::array<StatsRow, 4> statsRows(const kit::StatsSnapshot& stats, double rttMs) {
    // The frame rate is cut to a whole number, as the sizes are.
    const auto fps = static_cast<std::int64_t>(stats.fps);
    // The cast above cuts 59.9 fps to 59, whereas the printf-style formats round: 23.6 ms of round
    // trip reads 24 ms. The cast to 64 bits also matches %lld.
    return {{
        {L(QStringLiteral("Imagen")),
         L(QStringLiteral("%lld×%lld · %lld fps"), stats.width, stats.height, fps)},
        {L(QStringLiteral("Ancho de banda")), L(QStringLiteral("%.1f Mbps"), stats.mbps)},
        {L(QStringLiteral("Ida y vuelta")), L(QStringLiteral("%.0f ms"), rttMs)},
        {L(QStringLiteral("Decodificar")), L(QStringLiteral("%.1f ms"), stats.decode.avg)},
    }};
}

StatsPanel::StatsPanel(ViewerSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    // Clicks and moves over the panel go to the remote screen beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    grid->setHorizontalSpacing(kColumnSpacing);
    grid->setVerticalSpacing(kRowSpacing);
    QPalette white = palette();
    white.setColor(QPalette::WindowText, Qt::white);
    for (int row = 0; row < 4; ++row) {
        for (QLabel** cell : {&labels_[row], &values_[row]}) {
            *cell = new QLabel(this);
            (*cell)->setTextFormat(Qt::PlainText);
            (*cell)->setFont(ov::app::font(TextStyle::Caption));
            (*cell)->setPalette(white);
        }
        grid->addWidget(labels_[row], row, 0, Qt::AlignLeft);
        grid->addWidget(values_[row], row, 1, Qt::AlignLeft);
    }
    connect(&session_, &ViewerSession::statsChanged, this, &StatsPanel::sync);
    connect(&session_, &ViewerSession::rttMsChanged, this, &StatsPanel::sync);
    sync();
}

std::array<StatsRow, 4> StatsPanel::shownRows() const {
    std::array<StatsRow, 4> rows;
    for (int row = 0; row < 4; ++row) rows[row] = {labels_[row]->text(), values_[row]->text()};
    return rows;
}

void StatsPanel::paintEvent(QPaintEvent*) {
    // Only the background is painted here; Qt draws the child labels over it afterwards.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));  // black at 60 %
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void StatsPanel::sync() {
    const auto rows = statsRows(session_.stats(), session_.rttMs());
    for (int row = 0; row < 4; ++row) {
        labels_[row]->setText(rows[row].label);
        values_[row]->setText(rows[row].value);
    }
    // No layout manages the panel in its parent, so it must resize itself to its new texts.
    // SessionWindow watches for that resize and moves the panel back into its corner.
    adjustSize();
}

}  // namespace ov::app
