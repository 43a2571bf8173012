#include "app/screen_fit/screen_fit.hpp"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <optional>

#include "app/screen_fit/fitted_geometry.hpp"
#include "app/screen_fit/window_frame.hpp"

namespace ov::app {
namespace {

QRect availableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen ? screen->availableGeometry() : QRect();
}

// Fits one window each time it is shown, and again once it is framed.
class ScreenFit final : public QObject {
public:
    explicit ScreenFit(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A show from the window system (a window brought back from the
        // taskbar) is no opening.
        if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous()) opening();
        if (watched == handle_ && event->type() == QEvent::Expose && awaitingFrame_ && handle_->isExposed()) {
            framed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void opening() {
        wanted_ = window_.size();
        const QRect available = availableArea(window_);
        if (available.isEmpty()) return;
        // The frame this window had when last shown is the best guess.
        const QMargins frame = lastFrame_.value_or(windowFrame(window_));
        const QRect fitted = fittedGeometry(window_.geometry(), frame, window_.minimumSize(), available);
        reduced_ = fitted.size() != wanted_;
        if (window_.testAttribute(Qt::WA_Moved)) {
            window_.setGeometry(fitted);
        } else if (reduced_) {
            window_.resize(fitted.size());
        }
        // The window is created before it is shown: it has its handle now.
        handle_ = window_.windowHandle();
        if (!handle_) return;
        handle_->installEventFilter(this);
        awaitingFrame_ = true;
    }

    void framed() {
        awaitingFrame_ = false;
        const QRect available = availableArea(window_);
        if (available.isEmpty()) return;
        lastFrame_ = handle_->frameMargins();
        // A window reduced with an expected frame gets what the real one leaves.
        const QSize size = reduced_ ? wanted_ : window_.size();
        const QRect fitted = fittedGeometry(QRect(window_.geometry().topLeft(), size), *lastFrame_,
                                            window_.minimumSize(), available);
        if (fitted != window_.geometry()) window_.setGeometry(fitted);
    }

    QWidget& window_;
    QPointer<QWindow> handle_;
    // The size the window was opened at, before any reduction.
    QSize wanted_;
    bool reduced_ = false;
    bool awaitingFrame_ = false;
    std::optional<QMargins> lastFrame_;
};

}  // namespace

void keepOnScreen(QWidget& window) {
    new ScreenFit(window);
}

void placeOnScreen(QWidget& window, const QRect& wanted) {
    const QRect available = availableArea(window);
    if (available.isEmpty()) return window.setGeometry(wanted);
    window.setGeometry(fittedGeometry(wanted, windowFrame(window), window.minimumSize(), available));
}

}  // namespace ov::app
