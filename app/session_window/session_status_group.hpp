#pragma once

#include <QPointer>
#include <QWidget>

#include "app/session_window/latency_label.hpp"
#include "app/session_window/security_code_badge.hpp"

class QHBoxLayout;

namespace ov::app {

class ViewerSession;

// The status group of a session's toolbar: the latency label, then the
// security-code badge when the session has a code. Empty unless the session
// is connected; a badge made again after a reconnection starts
// with its popover closed.
class SessionStatusGroup : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 14;
    static constexpr int kPadding = 6;

    explicit SessionStatusGroup(ViewerSession& session, QWidget* parent = nullptr);

    LatencyLabel* latency() const { return latency_; }
    SecurityCodeBadge* badge() const { return badge_; }

private:
    void sync();

    ViewerSession& session_;
    QHBoxLayout* row_;
    QPointer<LatencyLabel> latency_;
    QPointer<SecurityCodeBadge> badge_;
};

}  // namespace ov::app
