/*
 * Shows a session's round trip as an icon and a number. A new round trip and a new kind of
 * connection both end in sync(), which rewrites the text and tooltip but redraws the icon only
 * when its symbol changes. The static functions turn the values into texts and need no widget.
 */
#include "app/session_window/latency_label.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

LatencyLabel::LatencyLabel(ViewerSession& session, bool direct, QWidget* parent)
    : QWidget(parent), session_(session), direct_(direct), icon_(new QLabel(this)), title_(new QLabel(this)) {
    title_->setTextFormat(Qt::PlainText);
    QPalette dimmed = title_->palette();
    dimmed.setColor(QPalette::WindowText, secondaryColor(palette()));
    title_->setPalette(dimmed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(icon_);
    row->addWidget(title_);
    connect(&session_, &ViewerSession::rttMsChanged, this, &LatencyLabel::sync);
    // Fills the label before the first signal arrives; symbolName_ is still empty, so this call
    // draws the icon as well.
    sync();
}

void LatencyLabel::setDirect(bool direct) {
    if (direct == direct_) return;
    direct_ = direct;
    sync();
}

QString LatencyLabel::title() const {
    return title_->text();
}

QString LatencyLabel::titleFor(double rttMs) {
    // Rounded, not cut off: 11.6 gives "12 ms" and 0.3 gives "0 ms".
    return QString::asprintf("%.0f ms", rttMs);
}

QString LatencyLabel::symbolFor(bool direct) {
    return direct ? QStringLiteral("bolt.horizontal.fill") : QStringLiteral("server.rack");
}

QString LatencyLabel::helpFor(bool direct) {
    return kit::L(direct ? QStringLiteral("Conexión directa entre los dos equipos")
                         : QStringLiteral("Conexión a través del servidor de Orvane"));
}

void LatencyLabel::sync() {
    title_->setText(titleFor(session_.rttMs()));
    if (symbolName_ != symbolFor(direct_)) {
        symbolName_ = symbolFor(direct_);
        icon_->setPixmap(symbol(symbolName_, secondaryColor(palette())).pixmap(kIconSize, kIconSize));
    }
    // A plain text: the tooltip would read markup.
    setToolTip(helpFor(direct_).toHtmlEscaped());
}

}  // namespace ov::app
