#pragma once

#include <QWidget>

#include "app/viewer/transfer_records.hpp"

class QLabel;
class QPushButton;

namespace ov::app {

class ViewerSession;

// How the last download batch ended: the session's text with a check mark,
// and "Mostrar en la carpeta" to open the folder that took the files; a failure
// in orange with a warning sign and no button. The text takes up to
// kNoticeLines lines.
class DownloadNoticeView final : public QWidget {
    Q_OBJECT

public:
    DownloadNoticeView(DownloadNotice notice, ViewerSession& session, QWidget* parent = nullptr);

    void setNotice(DownloadNotice notice);
    const DownloadNotice& notice() const { return notice_; }

private:
    void display();

    ViewerSession& session_;
    DownloadNotice notice_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* reveal_;
};

}  // namespace ov::app
