#include "app/session_window/session_overlay.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/session_window/busy_spinner.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {

namespace {

constexpr int kSpacing = 14;
constexpr int kSpinnerDiameter = 32;
constexpr int kSymbolSize = 40;

QLabel* whiteText(QWidget* parent, qreal opacity, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withOpacity(Qt::white, opacity));
    label->setPalette(palette);
    return label;
}

// The prominent style: filled with the accent colour.
void makeProminent(QPushButton* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Brand::accent());
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    button->setDefault(true);
}

}  // namespace

SessionOverlay::SessionOverlay(QWidget* parent)
    : QWidget(parent),
      spinner_(new BusySpinner(kSpinnerDiameter, Qt::white, this)),
      symbol_(new QLabel(this)),
      reconnectLine_(whiteText(this, 1.0, ov::app::font(TextStyle::Headline))),
      text_(whiteText(this, 0.85, ov::app::font(TextStyle::Body))),
      buttons_(new QWidget(this)),
      buttonRow_(new QHBoxLayout(buttons_)) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    symbol_->setPixmap(
        symbol(u"bolt.horizontal.circle", withOpacity(Qt::white, 0.6)).pixmap(kSymbolSize, kSymbolSize));
    text_->setWordWrap(true);
    text_->setMaximumWidth(kTextWidth);
    buttonRow_->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(kSpacing);
    column->addStretch();
    for (QWidget* element : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(symbol_),
                             static_cast<QWidget*>(reconnectLine_)}) {
        column->addWidget(element, 0, Qt::AlignHCenter);
    }
    // A wrapping text is centred by stretches, not by an alignment: the
    // column gives an aligned item the height of its text at the column's
    // width, one line where the text's own width needs two.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch();
    textRow->addWidget(text_);
    textRow->addStretch();
    column->addLayout(textRow);
    column->addWidget(buttons_, 0, Qt::AlignHCenter);
    column->addStretch();
    present(content_);
}

void SessionOverlay::present(const OverlayContent& content) {
    const bool sameButtons = content.actions == content_.actions;
    content_ = content;
    const bool connecting = content.panel == OverlayContent::Panel::connecting;
    setVisible(content.panel != OverlayContent::Panel::none);
    spinner_->setVisible(connecting);
    symbol_->setVisible(content.panel == OverlayContent::Panel::closed);
    reconnectLine_->setVisible(content.reconnectLine.has_value());
    reconnectLine_->setText(content.reconnectLine.value_or(QString()));
    text_->setVisible(content.text.has_value());
    text_->setText(content.text.value_or(QString()));
    // A wrapping label asks for a narrow width of its own; the text takes
    // the width it needs, up to its limit, and wraps only beyond it.
    int widest = 0;
    for (const QString& line : text_->text().split(u'\n'))
        widest = std::max(widest, text_->fontMetrics().horizontalAdvance(line));
    text_->setMinimumWidth(std::min(widest + 1, kTextWidth));

    if (sameButtons) return;
    // A button may be the one whose click led here: it leaves the panel at
    // once and is deleted once its click has been handled.
    for (QPushButton* old : buttons_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        buttonRow_->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    for (const OverlayAction action : content.actions) {
        auto* button = new QPushButton(buttonTitle(action), buttons_);
        button->setAutoDefault(false);
        if (action == OverlayAction::retry || action == OverlayAction::reconnect) makeProminent(button);
        connect(button, &QPushButton::clicked, this, [this, action] { emit actionRequested(action); });
        buttonRow_->addWidget(button);
        button->show();
    }
}

}  // namespace ov::app
