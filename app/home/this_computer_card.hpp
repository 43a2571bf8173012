#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

#include "app/home/coalesced_call.hpp"
#include "app/host/host_records.hpp"
#include "app/theme/card_background.hpp"

class QCheckBox;
class QLabel;
class QToolButton;

namespace ov::app {

class AppModel;
class Clock;
class ClockTimer;
class HostStatus;
class StatusPill;

// The colour and text key of the status pill for a host state.
struct HostPill {
    QColor color;
    QString text;
};
HostPill hostPill(const HostState& state, const QPalette& palette);

// The card that tells the user how others reach this computer: its remote
// ID in large digits with a copy button, the host's state (and why it is
// offline), what the number is for, and the switch that allows remote
// control of the mouse and keyboard.
class ThisComputerCard : public CardBackground {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 20;
    static constexpr std::chrono::milliseconds kCopiedDuration{1500};
    static constexpr const char* kPlaceholder = "\u00B7\u00B7\u00B7 \u00B7\u00B7\u00B7 \u00B7\u00B7\u00B7";

    // `clock` times the copy button's confirmation.
    ThisComputerCard(AppModel& model, HostStatus& host, Clock& clock, QWidget* parent = nullptr);
    ~ThisComputerCard() override;

    StatusPill* statusPill() const { return pill_; }
    // Why the host is offline, under the pill; hidden in every other state.
    QLabel* reasonLabel() const { return reason_; }
    QLabel* numberLabel() const { return number_; }
    QToolButton* copyButton() const { return copy_; }
    QLabel* explanationLabel() const { return explanation_; }
    QCheckBox* allowControlSwitch() const { return allowControl_; }
    // True from a copy until its confirmation time has passed.
    bool copied() const { return copied_; }
    // The symbol the copy button shows.
    QString copySymbol() const;

    // Puts the remote ID, as stored, on the clipboard; nothing without one.
    void copyRemoteID();

private:
    void setCopied(bool copied);
    void sync();

    AppModel& model_;
    HostStatus& host_;
    Clock& clock_;
    StatusPill* pill_;
    QLabel* reason_;
    QLabel* number_;
    QToolButton* copy_;
    QLabel* explanation_;
    QCheckBox* allowControl_;
    bool copied_ = false;
    // One per copy: each ends its own confirmation.
    std::vector<std::unique_ptr<ClockTimer>> copyTimers_;
    CoalescedCall syncLater_;
};

}  // namespace ov::app
