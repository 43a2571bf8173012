/*
 * Builds the labels and buttons the panels share; where a font or palette differs, a copy of the
 * widget's own is changed and set back, so its other settings stay.
 */
#include "app/panels/panel_widgets.hpp"

#include "app/theme/brand.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

QLabel* weightedLabel(const QString& text, TextStyle style, QFont::Weight weight) {
    QLabel* label = styledLabel(text, style);
    QFont shown = label->font();
    shown.setWeight(weight);
    label->setFont(shown);
    return label;
}

QColor destructiveColor() {
    return QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

QPushButton* prominentButton(const QString& text, QWidget* parent) {
    // The text is escaped here, so callers pass it raw: one that already went through buttonText
    // would show each "&" twice.
    auto* button = new QPushButton(buttonText(text), parent);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Brand::accent());
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    return button;
}

QToolButton* closeButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbol(u"xmark"));
    const QString help = kit::L(QStringLiteral("Cerrar"));
    button->setToolTip(help);
    // A screen reader finds no name in an icon, nor reads the tip as one.
    button->setAccessibleName(help);
    return button;
}

QString buttonText(const QString& text) {
    // Qt takes a single "&" as the mark of a shortcut letter and draws a doubled one as one, so "A
    // & B" becomes "A && B". The copy is needed because replace changes the string in place.
    QString shown = text;
    return shown.replace(u'&', QLatin1String("&&"));
}

}  // namespace ov::app
