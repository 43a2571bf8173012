#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QUrl>

#include <functional>

#include "kit/input/remote_input_view.hpp"

class QMimeData;

namespace ov::kit {
class FrameSink;
}

namespace ov::app {

// The remote screen of a session window: a scroll area whose document is
// the kit's remote input view, which shows the session's decoded picture
// (the frame sink, borrowed for the view's lifetime) and turns the local
// mouse and keyboard into remote input.
//
// In fit mode the document is the visible area and the picture is scaled
// into it; in real size one remote pixel covers one device pixel, the
// document grows with the picture and scrolls, and the first layout with a
// picture after entering real size shows its top-left corner.
//
// It reports every change of its visible size (and entering or leaving full
// screen) with resized(), every move of the shown picture's area with
// pictureAreaChanged(), and file drags with dropTargetedChanged() and
// filesDropped(); files are taken only while canDropFiles answers true.
class RemoteScreenView : public QScrollArea {
    Q_OBJECT

public:
    // The scale taken while the view is in no shown window.
    static constexpr double kScaleWithoutWindow = 2.0;

    explicit RemoteScreenView(kit::FrameSink& sink, QWidget* parent = nullptr);
    // Gives the frame sink back to its owner.
    ~RemoteScreenView() override;

    kit::RemoteInputView& input() const { return *input_; }

    void setOnInput(kit::RemoteInputView::InputHandler onInput);
    void setCanDropFiles(std::function<bool()> canDropFiles);

    // Switches between fit (false) and real size (true).
    void setRealSize(bool realSize);
    bool realSize() const { return realSize_; }
    // Whether input goes to the remote side. Turning it on takes the
    // keyboard focus; turning it off releases what is held.
    void setControlling(bool controlling);

    // Device pixels per point of the view's window.
    double scale() const;
    // Lays the document out again; the owner calls it when the picture may have changed.
    void layoutDocument();
    // The whole pixels of the viewport that the remote picture covers, in this
    // view's coordinates; the viewport while there is no picture.
    QRect pictureArea() const;

    // The local files a drag or drop carries, in its order; folders count as files.
    static QList<QUrl> droppedFiles(const QMimeData* data);

signals:
    void resized();
    void pictureAreaChanged();
    void dropTargetedChanged(bool targeted);
    void filesDropped(const QList<QUrl>& files);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void watchWindow();
    bool acceptsFiles(const QMimeData* data) const;

    QPointer<kit::FrameSink> sink_;
    kit::RemoteInputView* input_;
    std::function<bool()> canDropFiles_ = [] { return false; };
    QPointer<QWidget> watchedWindow_;
    bool realSize_ = false;
    bool needsScrollToTop_ = false;
    QRect pictureArea_;
};

}  // namespace ov::app
