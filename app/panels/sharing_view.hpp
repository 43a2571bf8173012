#pragma once

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/panels/host_panel_view.hpp"

namespace ov::app {

// The sharing panel's content: who is viewing this computer, over which
// kind of connection, the session's security code, whether its sound is
// sent, a toggle that gives or takes control of mouse and keyboard, and
// "Desconectar".
class SharingView final : public HostPanelView {
    Q_OBJECT

public:
    // The title takes at most two lines of this width.
    static constexpr int kTitleWidth = 360;

    explicit SharingView(HostService& host, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QWidget* securityRow() const { return security_; }
    QLabel* connectionLabel() const { return connection_; }
    QLabel* codeLabel() const { return code_; }
    QWidget* audioRow() const { return audio_; }
    QToolButton* controlToggle() const { return control_; }
    QPushButton* disconnectButton() const { return disconnect_; }

protected:
    void sync() override;

private:
    void disconnectViewer();

    QWidget* texts_;
    QLabel* title_;
    QWidget* security_;
    QLabel* connection_;
    QWidget* codeParts_;
    QLabel* code_;
    QWidget* audio_;
    QToolButton* control_;
    QPushButton* disconnect_;
};

}  // namespace ov::app
