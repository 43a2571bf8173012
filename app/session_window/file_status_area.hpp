#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

#include "app/session_window/file_status.hpp"

namespace ov::app {

class ViewerSession;

// The widgets of the transfer rows, made by the remote file browser's
// side of the program: a progress row with its cancel action, and the
// notice of a finished download.
struct FileStatusRows {
    std::function<QWidget*(const FileTransfer& transfer, TransferDirection direction,
                           std::function<void()> cancel)>
        progress;
    // Shows the newest report of the same transfer on a row `progress` made.
    std::function<void(QWidget* row, const FileTransfer& transfer)> updateProgress;
    std::function<QWidget*(const DownloadNotice& notice, ViewerSession& session)> downloadNotice;
};

// The floating card in which every element of the file status area sits:
// 14 points of margin left and right, 10 above and below, on a translucent
// fill with rounded corners. It keeps its content's own width.
class FileStatusBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHorizontalPadding = 14;
    static constexpr int kVerticalPadding = 10;
    static constexpr qreal kCornerRadius = 12;

    explicit FileStatusBackground(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
};

// The strip at the bottom centre of a session window that shows how a file
// transfer goes and how it ended: one element at a time (fileStatusElement),
// each in a FileStatusBackground. The owner places it (bottom centre, 18
// points up) at its size hint and again at each geometryChanged().
class FileStatusArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBottomMargin = 18;
    static constexpr int kNoticeWidth = 432;
    static constexpr int kDownloadNoticeWidth = 520;

    FileStatusArea(ViewerSession& session, FileStatusRows rows, QWidget* parent = nullptr);

    FileStatusElement element() const { return element_; }
    // The card shown; none while the area is empty.
    FileStatusBackground* card() const { return card_; }

signals:
    // The area's size hint changed, or it appeared or went.
    void geometryChanged();

private:
    // The record the element shows: rebuilt only when it changes.
    using Shown = std::variant<std::monostate, FileTransfer, FileNotice, DownloadNotice>;

    void sync();
    QWidget* makeElement(FileStatusElement element, const FileStatus& status);
    QWidget* makeNotice(const FileNotice& notice);

    ViewerSession& session_;
    FileStatusRows rows_;
    FileStatusElement element_ = FileStatusElement::none;
    Shown shown_;
    QPointer<FileStatusBackground> card_;
};

}  // namespace ov::app
