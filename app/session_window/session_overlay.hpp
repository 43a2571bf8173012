#pragma once

#include <QWidget>

#include "app/session_window/overlay_content.hpp"

class QLabel;
class QHBoxLayout;

namespace ov::app {

class BusySpinner;

// The opaque black panel over the remote screen while a session is not
// connected: a spinner, the reconnect line, the status text and "Cancelar"
// while connecting; the symbol, the reason, "Cerrar" and a reconnect button
// once closed. Hidden while connected, so that the screen takes the clicks.
class SessionOverlay : public QWidget {
    Q_OBJECT

public:
    // The widest a status text or reason is drawn before it wraps.
    static constexpr int kTextWidth = 380;

    explicit SessionOverlay(QWidget* parent = nullptr);

    void present(const OverlayContent& content);
    const OverlayContent& content() const { return content_; }

signals:
    // A button was clicked.
    void actionRequested(ov::app::OverlayAction action);

private:
    OverlayContent content_;
    BusySpinner* spinner_;
    QLabel* symbol_;
    QLabel* reconnectLine_;
    QLabel* text_;
    QWidget* buttons_;
    QHBoxLayout* buttonRow_;
};

}  // namespace ov::app
