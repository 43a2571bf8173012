/*
 * Joins a burst of host service signals into a single redraw, using a zero timer and a flag.
 */
#include "app/panels/host_panel_view.hpp"

#include <QTimer>

namespace ov::app {

HostPanelView::HostPanelView(HostService& host, std::initializer_list<Change> changes, QWidget* parent)
    : QWidget(parent), host_(host) {
    for (const Change change : changes) QObject::connect(&host, change, this, &HostPanelView::scheduleSync);
}

void HostPanelView::scheduleSync() {
    if (syncScheduled_) return;
    syncScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync(), so that a change signalled during it schedules another.
        syncScheduled_ = false;
        sync();
    });
}

}  // namespace ov::app
