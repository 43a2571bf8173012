/*
 * Builds text labels in layers, each function adding its settings to the label made by the one
 * before, so the plain-text format set at the bottom holds for the styled and wrapping ones too.
 */
#include "app/theme/labels.hpp"

#include <QTextDocument>

#include "app/theme/symbols.hpp"

namespace ov::app {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(font(style));
    // Names a palette role instead of a fixed colour, so the text changes with the palette.
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* wrappingLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    QLabel* label = styledLabel(text, style, secondary, parent);
    label->setWordWrap(true);
    // Its height follows its width: a layout gives it as many lines as it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QLabel* symbolLabel(const QString& name, int size, std::optional<QColor> tint, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    setSymbol(label, name, size, tint);
    return label;
}

void setSymbol(QLabel* label, const QString& name, int size, std::optional<QColor> tint) {
    label->setPixmap(symbol(name, tint).pixmap(size, size));
    // The pixmap cannot tell which symbol it shows, so the name is kept as a property.
    label->setProperty("symbol", name);
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Pre-wrap keeps the line breaks and runs of spaces that rich text would fold.
    return QStringLiteral("<qt style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</qt>");
}

}  // namespace ov::app
