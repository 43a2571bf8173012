/*
 * Keeps a toolbar group in step with its session. The constructor and both session signals run the
 * same sync(), which compares the wanted widgets with the existing ones and creates, updates or
 * deletes only what differs, so repeated calls are harmless.
 */
#include "app/session_window/session_status_group.hpp"

#include <QHBoxLayout>

#include "app/session_window/latency_label.hpp"
#include "app/session_window/security_code_badge.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

SessionStatusGroup::SessionStatusGroup(ViewerSession& session, QWidget* parent)
    : QWidget(parent), session_(session), row_(new QHBoxLayout(this)) {
    row_->setSpacing(kSpacing);
    connect(&session_, &ViewerSession::stateChanged, this, &SessionStatusGroup::sync);
    connect(&session_, &ViewerSession::securityCodeChanged, this, &SessionStatusGroup::sync);
    sync();
}

void SessionStatusGroup::sync() {
    const auto& state = session_.state();
    const bool connected = state.isConnected();
    if (!connected) {
        // Deleting also clears the QPointer and takes the label out of the row, so the next
        // connected sync() makes a new one.
        delete latency_.data();
    } else if (latency_) {
        latency_->setDirect(state.direct());
    } else {
        latency_ = new LatencyLabel(session_, state.direct(), this);
        row_->insertWidget(0, latency_, 0, Qt::AlignVCenter);
    }

    const auto& code = session_.securityCode();
    const bool badgeWanted = connected && code.has_value();
    // A changed code replaces the badge: the delete clears badge_, and the next test builds it
    // anew. *code is read only when badgeWanted has shown that it exists.
    if (badge_ && (!badgeWanted || badge_->code() != *code)) delete badge_.data();
    if (badgeWanted && !badge_) {
        badge_ = new SecurityCodeBadge(*code, this);
        row_->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    // Empty, it takes no room: a toolbar keeps its widgets shown.
    const int padding = connected ? kPadding : 0;
    row_->setContentsMargins(padding, 0, padding, 0);
}

}  // namespace ov::app
