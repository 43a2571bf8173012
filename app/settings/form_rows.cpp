/*
 * Builds the small widgets that settings rows share: captions, error lines and a checkbox with a
 * description. errorCaption starts from captionLabel and replaces its text colour, so both keep
 * the same font and wrapping.
 */
#include "app/settings/form_rows.hpp"

#include <QStyle>
#include <QVBoxLayout>

#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

QColor errorColor() {
    return QColor::fromRgbF(1.0f, 0.231f, 0.188f);
}

QLabel* captionLabel(const QString& text, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps markup in a message, such as a failure's description, from being
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font(TextStyle::Caption));
    if (secondary) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, secondaryColor(colours));
        label->setPalette(colours);
    }
    return label;
}

QLabel* errorCaption(QWidget* parent) {
    QLabel* label = captionLabel({}, false, parent);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, errorColor());
    label->setPalette(colours);
    // Takes no room in a layout until a caller has a failure to show.
    label->hide();
    return label;
}

ToggleRow::ToggleRow(const QString& titleKey, const QString& description, QWidget* parent)
    : QWidget(parent), toggle_(new QCheckBox(kit::L(titleKey), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(toggle_);
    if (!description.isEmpty()) {
        QLabel* text = captionLabel(description, true, this);
        // Under the title, not under the box.
        const int indent = toggle_->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                           toggle_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        // With an indicator 16 pixels wide and a spacing of 6, the text starts 22 pixels in.
        text->setContentsMargins(indent, 0, 0, 0);
        column->addWidget(text);
    }
}

}  // namespace ov::app
