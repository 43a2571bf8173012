#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <optional>

#include "app/panels/host_panel_view.hpp"

namespace ov::app {

// The incoming-request panel's content: who asks to connect, what they will
// be able to do, whether they may also control mouse and keyboard, a warning
// while screen recording is not allowed, and the answer. The answer goes to
// the request this view shows, and to no other. Return accepts and Escape
// rejects only while the panel is the active window.
class IncomingView final : public HostPanelView {
    Q_OBJECT

public:
    static constexpr int kWidth = 430;

    explicit IncomingView(HostService& host, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QCheckBox* controlCheckBox() const { return control_; }
    QWidget* permissionRow() const { return permissionRow_; }
    // Why the last answer could not be given; hidden while there is nothing to tell.
    QLabel* answerFailureLabel() const { return answerFailure_; }
    QPushButton* rejectButton() const { return reject_; }
    QPushButton* acceptButton() const { return accept_; }

protected:
    void sync() override;

private:
    void answer(bool accepted);

    QLabel* name_;
    QCheckBox* control_;
    QWidget* permissionRow_;
    QLabel* answerFailure_;
    QPushButton* reject_;
    QPushButton* accept_;
    // The request shown now.
    std::optional<HostIncoming> shown_;
};

}  // namespace ov::app
