/*
 * Builds labels in the theme's fonts, colours and symbols, and escapes texts for tooltips.
 */
#include "app/account/labels.hpp"

#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {

QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Left to detect the format itself, QLabel would render markup found in the text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(style));
    if (secondary) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, secondaryColor(colours));
        label->setPalette(colours);
    }
    return label;
}

QLabel* wrappingLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    QLabel* label = styledLabel(text, style, secondary, parent);
    label->setWordWrap(true);
    // The size hint becomes the least height, so a layout does not squeeze wrapped lines away.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QLabel* symbolLabel(const QString& name, int size, std::optional<QColor> tint, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbol(label, name, size, tint);
    return label;
}

void setSymbol(QLabel* label, const QString& name, int size, std::optional<QColor> tint) {
    label->setPixmap(symbol(name, tint).pixmap(size, size));
    // The pixmap does not tell which symbol it shows; the property keeps the name readable on the
    // label.
    label->setProperty("symbol", name);
}

QString plainToolTip(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace ov::app
