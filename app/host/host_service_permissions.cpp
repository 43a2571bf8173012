// The screen-recording and accessibility grants. X11 has neither: the kit
// reports both granted, so the poll never runs and nothing asks the user.
#include <QCoreApplication>

#include "app/core/log.hpp"
#include "app/core/program_start.hpp"
#include "app/core/property.hpp"
#include "app/host/host_service.hpp"
#include "kit/capture/screen_capturer.hpp"
#include "kit/input/input_injector.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

void HostService::refreshPermissions() {
    if (demo_) return;
    setPermissions(kit::ScreenCapturer::hasPermission() || syntheticScreen(),
                   kit::InputInjector::isTrusted());
    if (hasScreenRecording_ && hasAccessibility_) {
        permissionTimer_.reset();
    } else if (!permissionTimer_) {
        startPermissionPoll();
    }
}

void HostService::setPermissions(bool screenRecording, bool accessibility) {
    updateProperty(this, &HostService::hasScreenRecordingChanged, hasScreenRecording_, screenRecording);
    updateProperty(this, &HostService::hasAccessibilityChanged, hasAccessibility_, accessibility);
}

void HostService::startPermissionPoll() {
    permissionTimer_ = clock_.createTimer();
    QObject::connect(permissionTimer_.get(), &ClockTimer::timeout, this, [this] {
        permissionTimer_->start(permissionPollInterval);
        refreshPermissions();
    });
    permissionTimer_->start(permissionPollInterval);
}

// Where the system keeps privacy grants, a refusal would open their settings;
// this one keeps none, and the request is granted at once.
void HostService::requestScreenRecording() {
    kit::ScreenCapturer::requestPermission();
    refreshPermissions();
}

void HostService::requestAccessibility() {
    kit::InputInjector::requestTrust();
    refreshPermissions();
}

QString HostService::repairPermissions() {
    requestScreenRecording();
    if (allowControl_) requestAccessibility();
    return kit::L(QStringLiteral("Este sistema no guarda permisos de privacidad: no hay nada que reparar"));
}

bool HostService::relaunch() {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!startDetachedProgram(QCoreApplication::applicationFilePath(), arguments)) {
        hostLog.warning(QStringLiteral("a new instance did not start; this one stays"));
        return false;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

}  // namespace ov::app
