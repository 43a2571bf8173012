// Demo mode: fixed host scenes without network, keychain or engine.
#include "app/core/demo_code.hpp"
#include "app/core/property.hpp"
#include "app/core/sleep.hpp"
#include "app/host/host_demo.hpp"
#include "app/host/host_service.hpp"

namespace ov::app {

// Puts the service into fixed states chosen by environment variables. It never sets `api_`, so
// `connect()` and `sendHeartbeat()` return early if called.
void HostService::startDemo(const QString& remoteID) {
    // `refreshPermissions()` returns early once this is set, so the grants set below are not
    // overwritten by the system's.
    demo_ = true;
    setRemoteID(remoteID);
    setState(State::online());
    setPermissions(true, true);

    // Being set is what counts: an empty value still brings up the scene, with an empty text.
    const auto incoming = qEnvironmentVariableIsSet("OV_DEMO_INCOMING")
                              ? std::optional(qEnvironmentVariable("OV_DEMO_INCOMING"))
                              : std::nullopt;
    const auto sharing = qEnvironmentVariableIsSet("OV_DEMO_SHARING")
                             ? std::optional(qEnvironmentVariable("OV_DEMO_SHARING"))
                             : std::nullopt;
    // The value is ignored, so `OV_DEMO_AUDIO=0` also turns audio on, but only in the sharing
    // scene.
    const bool audio = qEnvironmentVariableIsSet("OV_DEMO_AUDIO");
    const auto downloaded = qEnvironmentVariableIsSet("OV_DEMO_DOWNLOADED")
                                ? std::optional(qEnvironmentVariable("OV_DEMO_DOWNLOADED"))
                                : std::nullopt;

    if (incoming) {
        setIncoming(Incoming{QStringLiteral("demo"), *incoming});
        panels_->showIncoming();
        demoFocus_.start([this](CancelToken token) -> QCoro::Task<> {
            if (co_await sleepFor(clock_, demoFocusDelay, token)) panels_->focusFirstVisible();
        });
    }
    if (sharing) {
        setState(State::sharing(*sharing, true));
        setSecurityCode(QString::fromLatin1(demoSecurityCode));
        updateProperty(this, &HostService::sendingAudioChanged, sendingAudio_, audio);
        panels_->showSharing();
    }
    if (downloaded) {
        // Unlike a real download, this starts no timeout, so the notice does not expire by itself.
        setDownloaded(DownloadedFiles{*downloaded, demoDownloadedNames()});
        showFilesPanel();
    }
}

}  // namespace ov::app
