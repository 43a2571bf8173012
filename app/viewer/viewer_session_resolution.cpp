// How the remote picture is sized: the session window around it, and the
// screen size asked of a host that can change its own.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "app/core/property.hpp"
#include "app/core/sleep.hpp"
#include "app/screen_fit/screen_fit.hpp"
#include "app/screen_fit/window_frame.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {
namespace {

// Rounded to the nearest whole number, halves away from zero.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

// The mode is written to the settings on every call, even when it equals the current one.
void ViewerSession::setViewMode(ViewMode mode) {
    updateProperty(this, &ViewerSession::viewModeChanged, viewMode_, mode);
    settings_.setValue(QString::fromLatin1(viewer_keys::viewMode), rawValue(mode));
}

// Picture pixels are turned into window units, shrunk if needed to the room the screen leaves, and
// the window is sized and centred around the result. Without a picture, a window or a screen,
// nothing moves.
void ViewerSession::fitWindowToRemote() {
    const QSize picture = sink_->videoSize();
    if (picture.width() <= 0 || picture.height() <= 0) return;
    if (!screenView_) return;
    QWidget* window = screenView_->window();
    // A screen view that is its own top-level window has no surrounding window to fit.
    if (!window || window == screenView_) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;

    const QRect visible = screen->availableGeometry();
    const QMargins frame = windowFrame(*window);
    // The room taken around the screen view inside the window: toolbar and the rest.
    const QSize chrome = window->size() - screenView_->size();
    const QSize room = visible.size().shrunkBy(frame) - chrome;
    // Qt measures widgets in device-independent units while the picture is in pixels: 3840 × 2160
    // at a ratio of 2 needs 1920 × 1080 units.
    const double scale = window->devicePixelRatioF();
    const double width = picture.width() / scale;
    const double height = picture.height() / scale;
    // One factor for both sides keeps the proportions, and the 1.0 keeps a small picture from
    // being enlarged. With 1920 × 1080 needed and a room of 1600 × 1000, the ratios are 0.83 and
    // 0.93, so the picture takes 1600 × 900.
    const double factor = std::min({room.width() / width, room.height() / height, 1.0});

    // A picture so wide or so tall that the window's minimum wins is centred all the same.
    const QSize size =
        (QSize(rounded(width * factor), rounded(height * factor)) + chrome).expandedTo(window->minimumSize());
    // The frame in the middle of the area.
    const QSize outer = size.grownBy(frame);
    // The outer frame is what gets centred; adding its left and top margins then gives the corner
    // of the window's content, which is what the rectangle below describes.
    const QPoint origin(rounded(visible.x() + (visible.width() - outer.width()) / 2.0) + frame.left(),
                        rounded(visible.y() + (visible.height() - outer.height()) / 2.0) + frame.top());
    placeOnScreen(*window, QRect(origin, size));
}

void ViewerSession::screenViewResized() {
    if (!remoteResolution_.isFitWindow() || !canSetResolution_) return;
    resolutionTask_.start([this, self = QPointer(this)](CancelToken token) -> QCoro::Task<> {
        // The session may be destroyed during the wait, so self is tested before any member is
        // touched again.
        if (!co_await sleepFor(*services_.clock, resolutionSettleTime, token) || !self) co_return;
        sendResolution();
    });
}

// Checks every condition itself, because a delayed call can arrive after the choice, the
// connection or the window has changed.
void ViewerSession::sendResolution() {
    if (!remoteResolution_.isFitWindow() || !canSetResolution_ || !connected() || !viewer_ || !screenView_) {
        return;
    }
    QWidget* window = screenView_->window();
    if (!window || !window->windowHandle()) return;
    // The reverse of the conversion in fitWindowToRemote: a view of 1280 × 720 units at a ratio of
    // 1.5 asks for 1920 × 1080 pixels.
    const double scale = window->devicePixelRatioF();
    const int width = rounded(screenView_->width() * scale);
    if (width < 1) return;
    const int height = rounded(screenView_->height() * scale);
    if (height < 1) return;
    const QSize pixels(width, height);
    // A size equal to the last one sent is not repeated; resetting sentResolution_ forces the next
    // send.
    if (sentResolution_ == pixels) return;
    sentResolution_ = pixels;
    viewer_->setResolution(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

void ViewerSession::applyRemoteResolution() {
    if (!canSetResolution_ || !connected() || !viewer_) return;
    switch (remoteResolution_.kind()) {
        case RemoteResolution::Kind::size:
            viewer_->setResolution(remoteResolution_.width(), remoteResolution_.height());
            break;
        case RemoteResolution::Kind::fitWindow:
            sendResolution();
            break;
        // Nothing is sent here for the original size; only choosing it in chooseRemoteResolution
        // sends a request.
        case RemoteResolution::Kind::original:
            break;
    }
}

// The choice is stored even while the host cannot be asked; checkCanSetResolution applies it once
// the host proves able.
void ViewerSession::chooseRemoteResolution(RemoteResolution choice) {
    if (choice == remoteResolution_) return;
    setRemoteResolution(choice);
    storeRemoteResolution(settings_, choice);
    resolutionTask_.cancel();
    // The next send goes out even for the size sent last.
    sentResolution_.reset();
    if (!canSetResolution_ || !connected() || !viewer_) return;
    switch (choice.kind()) {
        case RemoteResolution::Kind::size:
            viewer_->setResolution(choice.width(), choice.height());
            break;
        case RemoteResolution::Kind::original:
            // Zero by zero asks for the original size; sendResolution cannot produce it by
            // accident, as it stops at any side below 1.
            viewer_->setResolution(0, 0);
            break;
        case RemoteResolution::Kind::fitWindow:
            sendResolution();
            break;
    }
}

bool ViewerSession::checkCanSetResolution() {
    if (canSetResolution_) return true;
    if (!viewer_ || !viewer_->canSetResolution()) return false;
    // Has to come before applyRemoteResolution, which returns early while canSetResolution_ is
    // false.
    setCanSetResolution(true);
    setRemoteResolutions(viewer_->remoteResolutions());
    applyRemoteResolution();
    pollRemoteResolutions();
    return true;
}

void ViewerSession::pollRemoteResolutions() {
    resolutionsPoll_.start([this, self = QPointer(this)](CancelToken token) -> QCoro::Task<> {
        // The list is read at once and then after each interval, until the task is cancelled, the
        // session is gone or there is no viewer. Testing self first keeps viewer_ from being read
        // through a destroyed session.
        while (!token.isCancelled() && self && viewer_) {
            setRemoteResolutions(viewer_->remoteResolutions());
            if (!co_await sleepFor(*services_.clock, resolutionsPollInterval, token)) co_return;
        }
    });
}

// Forgets the last size sent, so the same size can be asked for again after the switch. A fixed
// size goes out at once, a fitted one after the settling delay.
void ViewerSession::resendResolutionAfterDisplaySwitch() {
    sentResolution_.reset();
    switch (remoteResolution_.kind()) {
        case RemoteResolution::Kind::size:
            applyRemoteResolution();
            break;
        case RemoteResolution::Kind::fitWindow:
            screenViewResized();
            break;
        case RemoteResolution::Kind::original:
            break;
    }
}

}  // namespace ov::app
