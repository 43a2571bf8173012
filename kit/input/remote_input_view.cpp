#include "kit/input/remote_input_view.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/input/wheel_steps.hpp"

namespace ov::kit {

namespace {

// Only the three buttons the remote side knows; back, forward and the like are ignored.
std::optional<RemoteInput::Button> remoteButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return RemoteInput::Button::left;
        case Qt::RightButton:
            return RemoteInput::Button::right;
        case Qt::MiddleButton:
            return RemoteInput::Button::middle;
        default:
            return std::nullopt;
    }
}

constexpr Qt::MouseButtons kRemoteButtons = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;

bool inUnitRange(double v) {
    return v >= 0 && v <= 1;  // false for NaN
}

}  // namespace

RemoteInputView::RemoteInputView(XKeyMap keys, QWidget* parent) : QWidget(parent), keys_(keys) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setMouseTracking(true);
    // Left and right presses take the focus themselves (a middle press does not).
    setFocusPolicy(Qt::TabFocus);
}

RemoteInputView::~RemoteInputView() = default;

void RemoteInputView::setOnInput(InputHandler onInput) {
    onInput_ = std::move(onInput);
}

void RemoteInputView::setPicture(QWidget* picture) {
    if (picture_ == picture) return;
    delete picture_.data();
    picture_ = picture;
    if (!picture_) return;
    picture_->setParent(this);
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_->setFocusPolicy(Qt::NoFocus);
    layoutPicture();
    picture_->show();
}

void RemoteInputView::setVideoSize(QSize pixels) {
    videoSize_ = pixels;
    layoutPicture();
}

void RemoteInputView::setRealSizeScale(std::optional<double> scale) {
    realSizeScale_ = scale;
    layoutPicture();
}

void RemoteInputView::setControlling(bool controlling) {
    controlling_ = controlling;
    if (!controlling) releaseHeld();
    updateKeyboardGrab();
}

QRectF RemoteInputView::videoRect() const {
    const QRectF b = rect();
    const double vw = videoSize_.width();
    const double vh = videoSize_.height();
    if (vw <= 0 || vh <= 0 || b.width() <= 0 || b.height() <= 0) return b;
    if (realSizeScale_ && *realSizeScale_ > 0) {
        // Centred, but never starting above or left of the view: a picture
        // larger than the view starts at its top-left corner.
        const double w = vw / *realSizeScale_;
        const double h = vh / *realSizeScale_;
        return {std::max(0.0, b.center().x() - w / 2), std::max(0.0, b.center().y() - h / 2), w, h};
    }
    const double k = std::min(b.width() / vw, b.height() / vh);
    const double w = vw * k;
    const double h = vh * k;
    return {b.center().x() - w / 2, b.center().y() - h / 2, w, h};
}

std::optional<QPointF> RemoteInputView::remotePosition(QPointF point, bool clamp) const {
    const QRectF r = videoRect();
    const double x = (point.x() - r.left()) / r.width();
    const double y = (point.y() - r.top()) / r.height();
    if (!clamp && !(inUnitRange(x) && inUnitRange(y))) return std::nullopt;
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

bool RemoteInputView::event(QEvent* event) {
    // A key the remote side can take is not a local shortcut while controlling:
    // it arrives here as a key press instead.
    if (event->type() == QEvent::ShortcutOverride && controlling_ && usage(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool RemoteInputView::focusNextPrevChild(bool next) {
    if (controlling_) return false;  // Tab goes to the remote side
    return QWidget::focusNextPrevChild(next);
}

void RemoteInputView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPicture();
}

void RemoteInputView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (!isActiveWindow()) releaseHeld();
    updateKeyboardGrab();
}

void RemoteInputView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    updateKeyboardGrab();
}

void RemoteInputView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    releaseHeld();
    updateKeyboardGrab();
}

void RemoteInputView::mousePressEvent(QMouseEvent* event) {
    press(event, false);
}

void RemoteInputView::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event, true);  // the second press of a double click
}

void RemoteInputView::press(QMouseEvent* event, bool doubleClick) {
    event->accept();
    const auto button = remoteButton(event->button());
    if (!button) return;
    const std::int64_t clicks = clicks_.press(*button, event->timestamp(), event->position(), doubleClick);
    // A click on the border around the image still takes the keyboard.
    if (*button != RemoteInput::Button::middle) setFocus(Qt::MouseFocusReason);
    const auto position = remotePosition(event->position(), false);
    if (!position) return;
    if (!controlling_ || !onInput_) return;
    heldButtons_[*button] = {clicks};
    emitPositioned(RemoteInput::button(*button, true, position->x(), position->y(), clicks), *position);
}

void RemoteInputView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const auto button = remoteButton(event->button());
    if (!button) return;
    const auto position = remotePosition(event->position(), true);
    if (!position) return;
    const auto held = heldButtons_.find(*button);
    const std::int64_t clicks = held != heldButtons_.end() ? held->second.clicks : 1;
    if (held != heldButtons_.end()) heldButtons_.erase(held);
    emitPositioned(RemoteInput::button(*button, false, position->x(), position->y(), clicks), *position);
}

void RemoteInputView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const bool dragging = (event->buttons() & kRemoteButtons) != 0;
    // Plain moves count only while the window is the active one.
    if (!dragging && !isActiveWindow()) return;
    const auto position = remotePosition(event->position(), dragging);
    if (!position) return;
    emitPositioned(RemoteInput::move(position->x(), position->y()), *position);
}

void RemoteInputView::wheelEvent(QWheelEvent* event) {
    const bool realSize = realSizeScale_ && *realSizeScale_ > 0;
    if (realSize && (!controlling_ || (event->modifiers() & Qt::AltModifier))) {
        event->ignore();  // the enclosing scroll area pans the local picture
        return;
    }
    event->accept();
    const auto position = remotePosition(event->position(), false);
    if (!position) return;
    // Precise devices report pixels; a line-based wheel reports steps of 120.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta =
        precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0 * kPixelsPerLine;
    if (delta.isNull()) return;
    emitInput(RemoteInput::scroll(delta.x(), delta.y()));
}

void RemoteInputView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const auto hid = usage(event);
    if (!hid) return;
    // Auto-repeated presses go out as they come: the remote repeats at the local rate.
    heldKeys_.insert(*hid);
    emitInput(RemoteInput::key(*hid, true));
}

void RemoteInputView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // X reports a repeat as a release and a press; only the press is passed on.
    if (event->isAutoRepeat()) return;
    const auto hid = usage(event);
    if (!hid) return;
    heldKeys_.erase(*hid);
    emitInput(RemoteInput::key(*hid, false));
}

std::optional<std::uint16_t> RemoteInputView::usage(const QKeyEvent* event) const {
    return keys_.hid(event->nativeScanCode());
}

void RemoteInputView::emitInput(const RemoteInput& input) {
    if (controlling_ && onInput_) onInput_(input);
}

void RemoteInputView::emitPositioned(const RemoteInput& input, QPointF position) {
    lastPosition_ = position;
    emitInput(input);
}

void RemoteInputView::releaseHeld() {
    // The releases go out even when control has just ended.
    if (!onInput_) return;
    const std::vector<std::uint16_t> keys(heldKeys_.begin(), heldKeys_.end());
    std::vector<std::pair<RemoteInput::Button, HeldButton>> buttons(heldButtons_.begin(), heldButtons_.end());
    heldKeys_.clear();
    heldButtons_.clear();
    for (const std::uint16_t hid : keys) onInput_(RemoteInput::key(hid, false));
    for (const auto& [button, held] : buttons) {
        onInput_(RemoteInput::button(button, false, lastPosition_.x(), lastPosition_.y(), held.clicks));
    }
}

void RemoteInputView::layoutPicture() {
    if (picture_) picture_->setGeometry(videoRect().toRect());
}

void RemoteInputView::updateKeyboardGrab() {
    // While controlling, a keyboard grab takes the window manager's shortcuts
    // (Alt+Tab, Super) too, where it allows that.
    const bool want = controlling_ && hasFocus() && isActiveWindow();
    if (want == grabbingKeyboard_) return;
    grabbingKeyboard_ = want;
    if (want) {
        grabKeyboard();
    } else {
        releaseKeyboard();
    }
}

}  // namespace ov::kit
