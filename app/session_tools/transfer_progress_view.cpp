/*
 * Shows one running transfer as a direction icon, a title, a bar, a line of byte counts and a
 * cancel button. The owner passes new states to setTransfer(), which drops repeats and hands the
 * rest to display(). The texts and the bar's value are worked out by separate functions from the
 * transfer alone, with a total of zero standing for a size not known yet. Cancelling just calls
 * the function given at construction; the view does not change itself.
 */
#include "app/session_tools/transfer_progress_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "app/core/shown_text.hpp"
#include "app/session_tools/listing_rules.hpp"
#include "app/theme/byte_format.hpp"
#include "app/theme/elided_label.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

constexpr int kIconSide = 22;
// The bar counts in thousandths, not bytes, because QProgressBar holds an int and a large file's
// size would not fit.
constexpr int kBarScale = 1000;

QString fileSize(quint64 bytes) {
    // Capped before the cast, so that a huge count cannot become negative.
    const auto clamped = static_cast<qint64>(std::min<quint64>(bytes, std::numeric_limits<qint64>::max()));
    return formatBytes(clamped, QLocale());
}

}  // namespace

TransferProgressView::TransferProgressView(FileTransfer transfer, TransferDirection direction,
                                           std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), direction_(direction) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setObjectName(u"directionIcon"_s);
    const QString symbolName =
        direction == TransferDirection::upload ? u"arrow.up.doc"_s : u"arrow.down.doc"_s;
    icon->setPixmap(symbol(symbolName, secondaryColor(palette())).pixmap(kIconSide, kIconSide));
    icon->setProperty("symbol", symbolName);
    row->addWidget(icon);

    auto* column = new QWidget(this);
    // The fixed width keeps the cancel button in place while the title and the byte counts change
    // length.
    column->setFixedWidth(kColumnWidth);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    // Cutting the middle keeps both the opening words and the end, where the file's place among
    // several stands.
    title_ = new ElidedLabel(Qt::ElideMiddle, column);
    title_->setObjectName(u"title"_s);
    QFont titleFont = ov::app::font(TextStyle::Callout);
    titleFont.setWeight(QFont::Medium);
    title_->setFont(titleFont);
    lines->addWidget(title_);
    bar_ = new QProgressBar(column);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    lines->addWidget(bar_);
    bytes_ = new QLabel(column);
    bytes_->setObjectName(u"bytes"_s);
    bytes_->setTextFormat(Qt::PlainText);
    bytes_->setFont(ov::app::font(TextStyle::Caption));
    QPalette dimmed = bytes_->palette();
    dimmed.setColor(QPalette::WindowText, secondaryColor(palette()));
    bytes_->setPalette(dimmed);
    lines->addWidget(bytes_);
    row->addWidget(column);

    auto* cancelButton = new QPushButton(L(u"Cancelar"_s), this);
    cancelButton->setObjectName(u"cancel"_s);
    // The function may be empty, in which case the button does nothing.
    connect(cancelButton, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        if (cancel) cancel();
    });
    row->addWidget(cancelButton);

    // Set directly and not through setTransfer(), which would return without drawing if the first
    // transfer equalled the member's initial value.
    transfer_ = transfer;
    display(transfer);
}

void TransferProgressView::setTransfer(FileTransfer transfer) {
    // An unchanged state returns early, leaving the labels and the bar untouched.
    if (transfer == transfer_) return;
    transfer_ = std::move(transfer);
    display(transfer_);
}

void TransferProgressView::display(const FileTransfer& transfer) {
    title_->setFullText(title(transfer, direction_));
    bytes_->setText(byteLine(transfer));
    if (const std::optional<int> done = permille(transfer)) {
        bar_->setRange(0, kBarScale);
        bar_->setValue(*done);
    } else {
        // A range from 0 to 0 turns QProgressBar into a busy indicator. The branch above has to
        // set the range each time, as it may follow this one.
        bar_->setRange(0, 0);
    }
}

QString TransferProgressView::title(const FileTransfer& transfer, TransferDirection direction) {
    const bool upload = direction == TransferDirection::upload;
    // A downloaded file's name comes from the other computer: set apart, so
    // that a right-to-left name never turns the sentence around.
    const QString shown = listing::shownName(transfer.name);
    const QString name = upload ? shown : setApart(shown);
    if (transfer.count >= 2) {
        // The index counts from 0: index 1 with a count of 3 reads "(2 de 3)". A single file falls
        // through to the form without numbers.
        return L(upload ? u"Enviando «%@» (%d de %d)"_s : u"Descargando «%@» (%d de %d)"_s, name,
                 transfer.index + 1, transfer.count);
    }
    return L(upload ? u"Enviando «%@»"_s : u"Descargando «%@»"_s, name);
}

QString TransferProgressView::byteLine(const FileTransfer& transfer) {
    if (transfer.total == 0) return L(u"Preparando…"_s);
    return L(u"%@ de %@"_s, fileSize(transfer.sent), fileSize(transfer.total));
}

std::optional<int> TransferProgressView::permille(const FileTransfer& transfer) {
    // Also keeps the division below from dividing by zero.
    if (transfer.total == 0) return std::nullopt;
    // Capped at 1, so a transfer that has sent more than its stated total shows a full bar.
    const double fraction =
        std::min(1.0, static_cast<double>(transfer.sent) / static_cast<double>(transfer.total));
    // The fraction is cut, not rounded: 512 of 2048 gives 250, and 1999 of 2000 gives 999, so the
    // bar is not filled early.
    return static_cast<int>(fraction * kBarScale);
}

}  // namespace ov::app
