/*
 * Dresses an icon label and a text label as one notice, with the symbol and the shared colour
 * chosen by whether it failed. Each call sets the styling anew, so one pair of labels can go from
 * a failure to a success.
 */
#include "app/session_tools/notice_label.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QLabel>

#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {
namespace {

constexpr int kIconSide = 18;

QColor orange() {
    return QColor::fromRgbF(1.0F, 0.584F, 0.0F);
}

}  // namespace

void showNotice(QLabel& icon, QLabel& label, const QString& text, bool failed, int lines) {
    const QColor colour = failed ? orange() : primaryColor(QGuiApplication::palette());
    const QString symbolName =
        failed ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill");
    icon.setPixmap(symbol(symbolName, colour).pixmap(kIconSide, kIconSide));
    icon.setProperty("symbol", symbolName);

    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setFont(ov::app::font(TextStyle::Callout));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
    label.setText(text);
    // Measured after setFont(), because the metrics are the label's own: 5 lines of 16 pixels cap
    // it at 80.
    label.setMaximumHeight(label.fontMetrics().lineSpacing() * lines);
}

}  // namespace ov::app
