// Quitting: the viewer is told and let go, then the engine host stops.
#include "app/host/host_service.hpp"
#include "app/host/injection_queue.hpp"
#include "kit/pipeline/loopback_pipeline.hpp"

namespace ov::app {
namespace {

const char* const quitReason = "La otra persona ha cerrado la sesión";

}  // namespace

void HostService::endSessionForQuit() {
    injection_->release();
    if (core_ && state_.isSharing()) core_->disconnectViewer(quitReason);
}

void HostService::stop() {
    retryTask_.cancel();
    incomingTimeout_.cancel();
    heartbeat_.reset();
    permissionTimer_.reset();
    // No frame goes to the engine host once it is told to stop.
    pipeline_->setOnEncoded({});
    dropEngineHost();
}

}  // namespace ov::app
