#pragma once

#include <QWidget>

#include <initializer_list>

#include "app/host/host_service.hpp"

namespace ov::app {

// The content of a host panel: it keeps no copy of the host service's
// state, and redraws itself from the service, once per turn of the event
// loop, after any of the service's changes it observes.
class HostPanelView : public QWidget {
    Q_OBJECT

public:
    using Change = void (HostService::*)();

protected:
    HostPanelView(HostService& host, std::initializer_list<Change> changes, QWidget* parent = nullptr);

    HostService& host() const { return host_; }
    // Shows what the host service holds now.
    virtual void sync() = 0;

private:
    void scheduleSync();

    HostService& host_;
    bool syncScheduled_ = false;
};

}  // namespace ov::app
