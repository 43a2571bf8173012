/*
 * Turns the session's transfer records into at most one floating card. Five session signals lead
 * to sync(), which takes a snapshot, picks the element and then leaves the card alone, updates its
 * row in place or replaces it. Progress rows and download notices come from the functions in
 * FileStatusRows, while file notices are built here. After a replacement the area resizes itself
 * and tells its owner by geometryChanged().
 */
#include "app/session_window/file_status_area.hpp"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

namespace {

constexpr int kIconSize = 16;
// The regular material: the window colour, mostly opaque, so that the
// remote screen shows faintly through it.
constexpr qreal kMaterialOpacity = 0.88;

QColor orange() {
    return QColor(255, 149, 0);
}

}  // namespace

FileStatusBackground::FileStatusBackground(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    // The layout makes the card the content's parent, so deleting the card deletes the content
    // too.
    layout->addWidget(content_);
}

void FileStatusBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette().color(QPalette::Window), kMaterialOpacity));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

FileStatusArea::FileStatusArea(ViewerSession& session, FileStatusRows rows, QWidget* parent)
    : QWidget(parent), session_(session), rows_(std::move(rows)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The braced list compiles only while the five signals share one signature, since auto must
    // stand for a single type.
    for (auto changed : {&ViewerSession::fileTransferChanged, &ViewerSession::downloadChanged,
                         &ViewerSession::fileNoticeChanged, &ViewerSession::downloadNoticeChanged,
                         &ViewerSession::showFileBrowserChanged}) {
        connect(&session_, changed, this, &FileStatusArea::sync);
    }
    // Needed although sync() follows: with nothing to show, sync() finds the initial empty element
    // unchanged and returns before it sets the visibility.
    hide();
    sync();
}

void FileStatusArea::sync() {
    const FileStatus status = FileStatus::of(session_);
    const FileStatusElement element = fileStatusElement(status);
    Shown shown;
    switch (element) {
        case FileStatusElement::none:
            break;
        case FileStatusElement::uploadProgress:
            shown = *status.fileTransfer;
            break;
        case FileStatusElement::downloadProgress:
            shown = *status.download;
            break;
        case FileStatusElement::fileNotice:
            shown = *status.fileNotice;
            break;
        case FileStatusElement::downloadNotice:
            shown = *status.downloadNotice;
            break;
    }
    // Set before the early return, because it can change while the element does not: with a file
    // notice shown and a download notice waiting behind it, opening the browser makes the area let
    // clicks through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !status.takesClicks());
    if (element == element_ && shown == shown_) return;
    // Only the same kind of progress on an existing card is updated in place. A change from upload
    // to download needs a new row, since its cancel action differs.
    const bool sameTransfer =
        element == element_ && card_ && rows_.updateProgress &&
        (element == FileStatusElement::uploadProgress || element == FileStatusElement::downloadProgress);
    element_ = element;
    shown_ = std::move(shown);
    if (sameTransfer) {
        // The row stays while its transfer goes on: a row made anew at each
        // report would lose a press on its cancel button.
        rows_.updateProgress(card_->content(), std::get<FileTransfer>(shown_));
        return;
    }

    // The old card goes at once and the QPointer becomes null by itself, so card_ is right below
    // even when makeElement() returns no widget.
    delete card_.data();
    if (QWidget* content = makeElement(element, status)) {
        card_ = new FileStatusBackground(content, this);
        layout()->addWidget(card_);
    }
    // Visibility follows the card, not the element: an element whose function is not set has no
    // card, and the area stays hidden.
    setVisible(card_ != nullptr);
    adjustSize();
    emit geometryChanged();
}

QWidget* FileStatusArea::makeElement(FileStatusElement element, const FileStatus& status) {
    // The cancel actions capture the session rather than this area, so they may run only while the
    // session exists.
    ViewerSession* session = &session_;
    switch (element) {
        case FileStatusElement::none:
            return nullptr;
        case FileStatusElement::uploadProgress:
            if (!rows_.progress) return nullptr;
            // The row goes when the session reports the end of the batch.
            return rows_.progress(*status.fileTransfer, TransferDirection::upload, [session] {
                // The viewer is looked up at the press, not when the row is made, and there may be
                // none by then.
                if (auto* viewer = session->viewer()) viewer->cancelFiles();
            });
        case FileStatusElement::downloadProgress:
            if (!rows_.progress) return nullptr;
            return rows_.progress(*status.download, TransferDirection::download,
                                  [session] { session->cancelDownload(); });
        case FileStatusElement::fileNotice:
            return makeNotice(*status.fileNotice);
        case FileStatusElement::downloadNotice: {
            if (!rows_.downloadNotice) return nullptr;
            QWidget* notice = rows_.downloadNotice(*status.downloadNotice, session_);
            notice->setMaximumWidth(kDownloadNoticeWidth);
            return notice;
        }
    }
    return nullptr;
}

QWidget* FileStatusArea::makeNotice(const FileNotice& notice) {
    // Made without a parent; the card's layout takes it over in sync().
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QColor colour = notice.failed ? orange() : primaryColor(palette());
    auto* icon = new QLabel(row);
    icon->setPixmap(
        symbol(notice.failed ? u"exclamationmark.triangle.fill" : u"checkmark.circle.fill", colour)
            .pixmap(kIconSize, kIconSize));
    auto* text = new QLabel(notice.text, row);
    text->setObjectName(QStringLiteral("noticeText"));
    // Plain text, so that a character such as < in the notice is not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(ov::app::font(TextStyle::Callout));
    QPalette tinted = text->palette();
    tinted.setColor(QPalette::WindowText, colour);
    text->setPalette(tinted);
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    row->setMaximumWidth(kNoticeWidth);
    return row;
}

}  // namespace ov::app
