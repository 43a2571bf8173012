/*
 * Adapts a HostService to the HostPermissions interface: each call is forwarded and nothing is
 * cached, so a listener that reads the flags after changed() gets the service's current values.
 */
#pragma once

#include "app/account/host_permissions.hpp"
#include "app/host/host_service.hpp"

namespace ov::app {

// The host service's permissions, as the banner reads them.
class HostServicePermissions final : public HostPermissions {
    Q_OBJECT

public:
    explicit HostServicePermissions(HostService& host, QObject* parent = nullptr);

    bool hasScreenRecording() const override { return host_.hasScreenRecording(); }
    bool hasAccessibility() const override { return host_.hasAccessibility(); }
    bool allowControl() const override { return host_.allowControl(); }
    void requestScreenRecording() override { host_.requestScreenRecording(); }
    void requestAccessibility() override { host_.requestAccessibility(); }
    QString repairPermissions() override { return host_.repairPermissions(); }
    bool relaunch() override { return host_.relaunch(); }

private:
    // Held by reference and not owned, so the service has to outlive this object.
    HostService& host_;
};

}  // namespace ov::app
