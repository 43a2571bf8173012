#pragma once

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "kit/input/click_counter.hpp"
#include "kit/input/local_key_map.hpp"
#include "kit/input/remote_input.hpp"
#include "kit/input/x_key_map.hpp"

namespace ov::kit {

// The view of a session window that shows the remote screen and turns the
// local user's mouse, wheel and keyboard actions on it into RemoteInput
// records while in control mode. It hosts the widget that draws the picture
// and keeps it at the rectangle where the remote image goes: letterboxed and
// centred in fit mode, at its own size in real-size mode. Positions are
// fractions of that rectangle; keys are read from the native scan codes of
// the key events and cross as HID usages.
//
// Presses and plain moves outside the image are ignored; drags and releases
// that leave it are pinned to its edge, so a button pressed on the remote is
// always released there. While controlling, the keyboard's shortcuts (Tab,
// the application's own, and those of the window manager where it lets a
// keyboard grab take them) go to the remote side. Keys and buttons still
// held are released when the view loses the focus, its window stops being
// active, or control ends.
//
// Main thread only.
class RemoteInputView : public QWidget {
    Q_OBJECT

public:
    using InputHandler = std::function<void(const RemoteInput&)>;

    explicit RemoteInputView(XKeyMap keys = localKeyMap(), QWidget* parent = nullptr);
    ~RemoteInputView() override;

    // Called synchronously, once per record. Without it records are dropped
    // and held keys are kept until a handler can receive their releases.
    void setOnInput(InputHandler onInput);

    // The widget that draws the remote picture. The view makes it its child
    // (deleting a previous one), keeps it at videoRect() and lets the mouse through it.
    void setPicture(QWidget* picture);
    QWidget* picture() const { return picture_; }

    // The remote picture's size in pixels; empty while there is none.
    void setVideoSize(QSize pixels);
    QSize videoSize() const { return videoSize_; }

    // Nothing: fit mode. A value: real-size mode, in picture pixels per view point.
    void setRealSizeScale(std::optional<double> scale);
    std::optional<double> realSizeScale() const { return realSizeScale_; }

    // Whether records are emitted. Every write of false releases what is held.
    void setControlling(bool controlling);
    bool isControlling() const { return controlling_; }

    // Where the remote image is drawn, in the view's coordinates; the whole
    // view while the picture or the view has no size.
    QRectF videoRect() const;

    // The fraction of the image that a point of the view names, from its
    // top-left corner. Without `clamp`, nothing when the point lies outside.
    std::optional<QPointF> remotePosition(QPointF point, bool clamp) const;

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct HeldButton {
        std::int64_t clicks = 1;
    };

    void press(QMouseEvent* event, bool doubleClick);
    void emitInput(const RemoteInput& input);
    void emitPositioned(const RemoteInput& input, QPointF position);
    void releaseHeld();
    void layoutPicture();
    void updateKeyboardGrab();
    std::optional<std::uint16_t> usage(const QKeyEvent* event) const;

    XKeyMap keys_;
    InputHandler onInput_;
    QPointer<QWidget> picture_;
    QSize videoSize_;
    std::optional<double> realSizeScale_;
    bool controlling_ = true;
    bool grabbingKeyboard_ = false;
    std::unordered_set<std::uint16_t> heldKeys_;
    std::unordered_map<RemoteInput::Button, HeldButton> heldButtons_;
    ClickCounter clicks_;
    QPointF lastPosition_;  // of the last positioned record, where held buttons are released
};

}  // namespace ov::kit
