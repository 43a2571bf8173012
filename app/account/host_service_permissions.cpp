/*
 * Merges the host service's three change signals into the single changed() that the banner listens
 * to, without telling which flag moved.
 */
#include "app/account/host_service_permissions.hpp"

namespace ov::app {

HostServicePermissions::HostServicePermissions(HostService& host, QObject* parent)
    : HostPermissions(parent), host_(host) {
    for (auto flag : {&HostService::hasScreenRecordingChanged, &HostService::hasAccessibilityChanged,
                      &HostService::allowControlChanged}) {
        QObject::connect(&host_, flag, this, &HostPermissions::changed);
    }
}

}  // namespace ov::app
