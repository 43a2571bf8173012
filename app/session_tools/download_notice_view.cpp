/*
 * Shows the outcome of a download as an icon, a text and a button that asks the session to reveal
 * the files. The constructor and setNotice() both store the notice and pass through display(), so
 * the widgets follow notice_.
 */
#include "app/session_tools/download_notice_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/session_tools/notice_label.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

DownloadNoticeView::DownloadNoticeView(DownloadNotice notice, ViewerSession& session, QWidget* parent)
    : QWidget(parent), session_(session), notice_(std::move(notice)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setObjectName(u"noticeIcon"_s);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    text_ = new QLabel(this);
    text_->setObjectName(u"noticeText"_s);
    row->addWidget(text_, 1);
    reveal_ = new QPushButton(L(u"Mostrar en la carpeta"_s), this);
    reveal_->setObjectName(u"reveal"_s);
    connect(reveal_, &QPushButton::clicked, this, [this] { session_.revealDownloads(); });
    row->addWidget(reveal_);
    display();
}

void DownloadNoticeView::setNotice(DownloadNotice notice) {
    // An equal notice leaves the labels alone, so the owner can pass the current one at every
    // update.
    if (notice == notice_) return;
    notice_ = std::move(notice);
    display();
}

void DownloadNoticeView::display() {
    showNotice(*icon_, *text_, notice_.text, notice_.failed, kNoticeLines);
    // The same view can go from a failure to a success and back, so the button's visibility is set
    // both ways.
    reveal_->setVisible(!notice_.failed);
}

}  // namespace ov::app
