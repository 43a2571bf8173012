#include "app/host/host_service.hpp"

#include <QGuiApplication>

#include <utility>

#include "app/core/main_thread.hpp"
#include "app/core/property.hpp"
#include "app/host/host_events.hpp"
#include "app/host/host_places.hpp"
#include "app/host/injection_queue.hpp"
#include "app/host/stored_host_settings.hpp"
#include "kit/capture/display_watch.hpp"
#include "kit/capture/screen_capturer.hpp"
#include "kit/codec/host_rates.hpp"
#include "kit/input/input_injector.hpp"
#include "kit/pipeline/loopback_pipeline.hpp"

namespace ov::app {
namespace {

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Whether capture ended because the display it took went or changed its size.
bool displayChanged(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const kit::XCaptureError& failure) {
        return failure.kind() == kit::XCaptureError::Kind::displayChanged;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::shared_ptr<bindings::HostProtocol> makeEngineHost(std::shared_ptr<bindings::HostDelegate> delegate) {
    return std::make_shared<bindings::Host>(std::move(delegate));
}

HostService::HostService(HostServiceParts parts, QObject* parent)
    : QObject(parent),
      clock_(parts.clock),
      settings_(parts.settings),
      keychain_(std::move(parts.keychain)),
      makeHost_(std::move(parts.makeHost)),
      panels_(parts.panels ? std::move(parts.panels) : std::make_shared<NoHostPanels>()),
      revealer_(parts.revealer ? std::move(parts.revealer) : std::shared_ptr(makeDesktopFileRevealer())),
      sound_(parts.sound ? std::move(parts.sound) : std::shared_ptr(makeDesktopAlertSound())),
      appVersion_(std::move(parts.appVersion)),
      mainDisplayID_(mainDisplayID()),
      hasScreenRecording_(kit::ScreenCapturer::hasPermission() || syntheticScreen()),
      hasAccessibility_(kit::InputInjector::isTrusted()),
      pipeline_(std::make_shared<kit::LoopbackPipeline>(std::move(parts.makeEncoder))),
      hardwareEncoder_(parts.hardwareEncoder),
      injection_(std::make_shared<InjectionQueue>(parts.input ? std::move(parts.input)
                                                              : makeXInputTarget(mainDisplayID_))),
      clipboard_(parts.clipboard),
      displayID_(mainDisplayID_) {
    const StoredHostSettings stored = StoredHostSettings::read(settings_);
    allowControl_ = stored.allowControl;
    receiveFiles_ = stored.receiveFiles;
    shareFiles_ = stored.shareFiles;
    allowAudio_ = stored.allowAudio;
    bitrate_ = stored.bitrate;

    pipelineWork_.setMaxThreadCount(1);
    // On the host, encoded frames go to the engine only.
    pipeline_->setDecodeLocally(false);
    pipeline_->setOnError([self = QPointer(this), running = reportingRun_](std::exception_ptr error) {
        postToMainThread(
            [self, run = running->load(), text = describe(error), changed = displayChanged(error)] {
                if (self) self->pipelineFailed(run, text, changed);
            });
    });
    clipboard_.setOnLocalChange([this](const QString& text) {
        if (core_) core_->sendClipboard(text.toStdString());
    });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState applicationState) {
                             if (applicationState == Qt::ApplicationActive) refreshPermissions();
                         });
    }
}

HostService::~HostService() {
    // No change of the displays is told once this service begins to go.
    displayWatch_.reset();
    // What the pipeline and the capturer hold of the engine host goes with
    // this service, so that the engine host can go too.
    pipeline_->setOnEncoded({});
    pipeline_->setOnError({});
    // Capture ends here, on this thread: the engine's keyframe request may
    // hold the pipeline on the encoder's own thread, which must not be the
    // one to end the encoder. Starts and stops already asked for run first.
    pipelineWork_.waitForDone();
    pipeline_->stop();
    clipboard_.stop();
    audioCapturer_.reset();
    // No injection runs or waits once this returns: the input target, and
    // its X connection, go with this service on this thread.
    injection_->stop();
}

bool HostService::syntheticScreen() {
    static const bool synthetic = qEnvironmentVariableIsSet("OV_SYNTHETIC_SCREEN");
    return synthetic;
}

QString HostService::filesFolder() {
    return hostFilesFolder();
}

void HostService::setAllowControl(bool allow) {
    updateProperty(this, &HostService::allowControlChanged, allowControl_, allow);
    settings_.setValue(QLatin1String(host_keys::allowControl), allow);
    if (core_) core_->setControlAllowed(allow);
    if (allow) {
        letInputIn();
    } else {
        injection_->cutOff();
    }
}

void HostService::letInputIn() {
    injection_->letIn(allowControl_ ? inputFeed_ : 0);
}

void HostService::endEngineInput() {
    inputFeed_ = 0;
    injection_->cutOff();
}

void HostService::setReceiveFiles(bool receive) {
    updateProperty(this, &HostService::receiveFilesChanged, receiveFiles_, receive);
    settings_.setValue(QLatin1String(host_keys::receiveFiles), receive);
    if (bridge_) applyBridgeSettings(*bridge_);
}

void HostService::setShareFiles(bool share) {
    updateProperty(this, &HostService::shareFilesChanged, shareFiles_, share);
    settings_.setValue(QLatin1String(host_keys::shareFiles), share);
    if (bridge_) applyBridgeSettings(*bridge_);
}

void HostService::setAllowAudio(bool allow) {
    updateProperty(this, &HostService::allowAudioChanged, allowAudio_, allow);
    settings_.setValue(QLatin1String(host_keys::allowAudio), allow);
    if (bridge_) applyBridgeSettings(*bridge_);
}

void HostService::setBitrate(qint64 requested) {
    // A host encodes only at the rates our viewers' decoders are known to take.
    const qint64 bitsPerSecond = kit::nearestHostRate(requested);
    updateProperty(this, &HostService::bitrateChanged, bitrate_, bitsPerSecond);
    settings_.setValue(QLatin1String(host_keys::bitrate), bitsPerSecond);
    pipeline_->setBitrate(bitsPerSecond);
}

void HostService::applyBridgeSettings(HostEvents& bridge) const {
    bridge.setFilesFolder(receiveFiles_ ? std::optional(filesFolder().toStdString()) : std::nullopt);
    bridge.setSharedRoot(shareFiles_ ? std::optional(homeFolder().toStdString()) : std::nullopt);
    bridge.setAudioAllowed(allowAudio_);
}

void HostService::setState(State state) {
    updateProperty(this, &HostService::stateChanged, state_, std::move(state));
}

void HostService::setRemoteID(std::optional<QString> remoteID) {
    updateProperty(this, &HostService::remoteIDChanged, remoteID_, std::move(remoteID));
}

void HostService::setIncoming(std::optional<Incoming> incoming) {
    updateProperty(this, &HostService::incomingChanged, incoming_, std::move(incoming));
}

void HostService::setAnswerFailure(QString failure) {
    updateProperty(this, &HostService::answerFailureChanged, answerFailure_, std::move(failure));
}

void HostService::setSecurityCode(std::optional<QString> code) {
    updateProperty(this, &HostService::securityCodeChanged, securityCode_, std::move(code));
}

void HostService::setReceived(std::optional<ReceivedFiles> received) {
    updateProperty(this, &HostService::receivedChanged, received_, std::move(received));
}

void HostService::setDownloaded(std::optional<DownloadedFiles> downloaded) {
    updateProperty(this, &HostService::downloadedChanged, downloaded_, std::move(downloaded));
}

void HostService::setRefused(std::optional<RefusedFile> refused) {
    updateProperty(this, &HostService::refusedChanged, refused_, std::move(refused));
}

void HostService::setCore(std::shared_ptr<bindings::HostProtocol> core) {
    // Written only here; every write tells the readers.
    core_ = std::move(core);
    emit coreChanged();
    // An answer that found no engine host can now be given.
    if (core_) setAnswerFailure({});
}

}  // namespace ov::app
