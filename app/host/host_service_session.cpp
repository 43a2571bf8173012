// Incoming requests and the sharing session: the events of the engine host,
// the user's answer, capture, clipboard, displays and system audio.
#include <algorithm>
#include <utility>

#include "app/core/log.hpp"
#include "app/core/main_thread.hpp"
#include "app/core/property.hpp"
#include "app/core/sleep.hpp"
#include "app/host/host_events.hpp"
#include "app/host/host_service.hpp"
#include "app/host/injection_queue.hpp"
#include "app/host/off_main_thread.hpp"
#include "app/host/peer_caused_logs.hpp"
#include "app/host/session_video.hpp"
#include "kit/audio/system_audio_capturer.hpp"
#include "kit/l10n/localisation.hpp"
#include "kit/pipeline/loopback_pipeline.hpp"

namespace ov::app {
namespace {

// Reasons the viewer is told; Spanish texts that its side localises.
constexpr const char* rejectedReason = "La otra persona ha rechazado la conexión";
constexpr const char* busyReason = "Ese equipo está atendiendo otra solicitud de conexión";
constexpr const char* noPermissionReason =
    "Ese equipo aún no ha dado a Orvane el permiso de Grabación de pantalla";
constexpr const char* captureFailedReason = "No se pudo capturar la pantalla del otro equipo";

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

void HostService::handle(HostEvent event, const HostEvents* from) {
    if (!bridge_ || bridge_.get() != from) return;
    std::visit([this](const auto& value) { apply(value); }, event);
}

QString HostService::viewerLabel() const {
    return sessionLabel_.value_or(kit::L(QStringLiteral("Alguien")));
}

void HostService::apply(const host_event::Incoming& event) {
    const QString id = text(event.sessionId);
    // The server may bring a request again: the answer given stands.
    if (answered_.contains(id)) return;
    if (event.unattended) {
        if (core_) acceptRequest(id, text(event.label));
        return;
    }
    if (!core_ && state_.kind != State::Kind::starting) {
        // Its engine host was lost or failed to start: nobody could take the answer.
        hostLog.info(QStringLiteral("a request came from an engine host that is gone"));
        return;
    }
    if (incoming_) {
        // The panel's answer belongs to the request it shows: a later one is
        // turned away rather than put in its place.
        if (incoming_->id != id && core_) refuseRequest(id, busyReason);
        return;
    }
    setIncoming(Incoming{id, text(event.label)});
    panels_->showIncoming();
    panels_->requestAttention();
    sound_->play();
    incomingTimeout_.start([this, id](CancelToken token) -> QCoro::Task<> {
        co_await sleepFor(clock_, incomingTimeoutDelay, token);
        if (!token.isCancelled() && incoming_ && incoming_->id == id) reject();
    });
}

void HostService::accept() {
    if (!incoming_) return;
    if (!core_ && !demo_) {
        // The engine host that brought the request is still registering: the
        // request stays, and the user may accept again once it is online.
        hostLog.warning(QStringLiteral("a request was accepted with no engine host to take the answer"));
        setAnswerFailure(kit::L(
            QStringLiteral("No se ha podido aceptar: este equipo aún no está conectado al servidor.")));
        return;
    }
    const Incoming accepted = *incoming_;
    forgetIncoming();
    if (core_) acceptRequest(accepted.id, accepted.label);
}

void HostService::reject() {
    if (!incoming_) return;
    const QString id = incoming_->id;
    forgetIncoming();
    if (core_) {
        refuseRequest(id, rejectedReason);
    } else {
        hostLog.warning(QStringLiteral("a request was refused with no engine host to take the answer"));
    }
}

void HostService::acceptRequest(const QString& id, const QString& label) {
    answered_.add(id);
    sessionLabel_ = label;
    core_->accept(id.toStdString());
}

void HostService::refuseRequest(const QString& id, const char* reason) {
    answered_.add(id);
    core_->reject(id.toStdString(), reason);
}

void HostService::forgetIncoming() {
    setIncoming(std::nullopt);
    setAnswerFailure({});
    incomingTimeout_.cancel();
}

void HostService::apply(const host_event::Connected& event) {
    setSecurityCode(text(event.securityCode));
    sessionCodec_ = sessionCodec(event.codecs, hardwareEncoder_);
    setState(State::sharing(viewerLabel(), event.direct));
    panels_->showSharing();
    clipboard_.start();
    ++sessionNumber_;
    captureRestarts_ = 0;
    startCapture();
}

void HostService::apply(const host_event::Clipboard& event) {
    clipboard_.apply(text(event.text));
}

void HostService::apply(const host_event::SelectDisplay& event) {
    const bool listed = std::any_of(displays_.begin(), displays_.end(), [&](const kit::DisplayInfo& display) {
        return display.id == event.displayId;
    });
    if (!listed || displayID_ == event.displayId) return;
    displayID_ = event.displayId;
    [](QPointer<HostService> self) -> QCoro::Task<> {
        co_await self->publishDisplays();
        if (self && self->state_.isSharing()) co_await self->restartCapture();
    }(this);
}

void HostService::followDisplays(std::vector<kit::DisplayInfo> displays) {
    if (!hasScreenRecording_) return;
    displays_ = std::move(displays);
    ++displayLists_;
    announceDisplays();
    captureShownDisplay();
}

void HostService::captureShownDisplay() {
    if (!state_.isSharing() || (capturedDisplay_ && capturedDisplay_ == shownDisplay())) return;
    // Noted now: a change told while capture restarts asks for no second
    // restart, and what the run before reports is of no account.
    capturedDisplay_ = shownDisplay();
    captureRun_ = 0;
    restartCapture();
}

void HostService::apply(const host_event::AudioSending& event) {
    if (event.sending) {
        startAudioCapture();
    } else {
        stopAudioCapture();
    }
}

void HostService::apply(const host_event::Error& event) {
    engineErrorLog.warning(text(event.message));
}

void HostService::apply(const host_event::Disconnected&) {
    if (state_.isSharing()) setState(State::online());
    stopSessionWork();
}

void HostService::apply(const host_event::ServerLost&) {
    const std::shared_ptr<bindings::HostProtocol> old = core_;
    setCore(nullptr);
    endEngineInput();
    // The engine host is stopped, not left running without its server: any
    // session it still serves ends with it, and so does this side's part.
    // A request it brought can no longer be answered.
    if (old) old->stop();
    forgetIncoming();
    if (state_.isSharing()) {
        stopSessionWork();
    } else {
        stopAudioCapture();
    }
    setState(State::offline(kit::L(QStringLiteral("Reconectando…"))));
    scheduleRetry();
}

void HostService::stopSessionWork() {
    ++sessionNumber_;
    captureRun_ = 0;
    panels_->hideSharing();
    clipboard_.stop();
    stopAudioCapture();
    injection_->release();
    stopPipeline();
}

QCoro::Task<> HostService::startCapture() {
    const QPointer self(this);
    refreshPermissions();
    if (!hasScreenRecording_) {
        if (core_) core_->disconnectViewer(noPermissionReason);
        co_return;
    }
    capturedDisplay_ = shownDisplay();
    const std::optional<QString> failure = co_await startPipeline(captureSettings());
    if (!self || !failure) co_return;
    captureLog.warning(*failure);
    if (core_) core_->disconnectViewer(captureFailedReason);
}

kit::PipelineSettings HostService::captureSettings() const {
    kit::PipelineSettings settings;
    if (syntheticScreen()) {
        settings.source = kit::SyntheticSettings{1920, 1080, 30};
    } else {
        settings.source = sessionCapture(displayID_);
    }
    settings.codec = sessionCodec_;
    settings.bitrate = bitrate_;
    return settings;
}

QCoro::Task<std::optional<QString>> HostService::startPipeline(kit::PipelineSettings settings) {
    captureRun_ = ++pipelineRuns_;
    auto start = [pipeline = pipeline_, settings, run = captureRun_,
                  running = reportingRun_]() -> std::optional<QString> {
        try {
            // What a run before reports until it has stopped is still its own.
            pipeline->stop();
            running->store(run);
            pipeline->start(settings);
            return std::nullopt;
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    };
    return offMainThread(pipelineWork_, std::move(start));
}

QCoro::Task<> HostService::restartCapture() {
    const QPointer self(this);
    const std::uint64_t session = sessionNumber_;
    co_await stopPipeline();
    // While the pipeline stopped, the viewer may have left (its own stop ran
    // first) or another may have come (its connect starts capture itself).
    if (self && self->state_.isSharing() && self->sessionNumber_ == session) co_await startCapture();
}

QCoro::Task<> HostService::stopPipeline() {
    return offMainThread(pipelineWork_, [pipeline = pipeline_] { pipeline->stop(); });
}

void HostService::pipelineFailed(std::uint64_t run, const QString& description, bool displayChanged) {
    captureLog.warning(description);
    if (run != captureRun_) return;
    if (displayChanged) {
        captureRun_ = 0;
        capturedDisplay_.reset();
        [](QPointer<HostService> self) -> QCoro::Task<> {
            co_await self->publishDisplays();
            if (self) self->captureShownDisplay();
        }(this);
        return;
    }
    // Capture gets one more chance per session; then the viewer is told.
    if (captureRestarts_ == 0) {
        ++captureRestarts_;
        captureRun_ = 0;
        restartCapture();
    } else if (core_) {
        core_->disconnectViewer(captureFailedReason);
    }
}

void HostService::startAudioCapture() {
    if (!core_) return;
    if (audioCapturer_) audioCapturer_->stop();
    auto capturer = std::make_shared<kit::SystemAudioCapturer>();
    capturer->setOnSamples(
        [host = core_](std::span<const float> samples, std::uint32_t rate, std::uint32_t channels) {
            host->pushAudio(samples, rate, channels);
        });
    const std::weak_ptr<kit::SystemAudioCapturer> watched = capturer;
    const QPointer self(this);
    const auto ended = [self, watched] {
        const auto ending = watched.lock();
        if (!self || !ending || self->audioCapturer_ != ending) return;
        self->audioCapturer_.reset();
        self->setSendingAudio(false);
    };
    capturer->setOnStop([ended](const kit::SoundServerError& error) {
        audioStopLog.warning(QString::fromStdString(error.description()));
        postToMainThread(ended);
    });
    audioCapturer_ = capturer;
    setSendingAudio(true);
    [](QCoro::Task<std::optional<kit::SoundServerError>> starting, auto ended) -> QCoro::Task<> {
        const std::optional<kit::SoundServerError> failure = co_await std::move(starting);
        if (!failure) co_return;
        audioStartLog.warning(QString::fromStdString(failure->description()));
        ended();
    }(offMainThread([capturer = std::move(capturer)] { return capturer->start(); }), ended);
}

void HostService::stopAudioCapture() {
    if (audioCapturer_) {
        audioCapturer_->stop();
        audioCapturer_.reset();
    }
    setSendingAudio(false);
}

void HostService::setSendingAudio(bool sending) {
    if (!updateProperty(this, &HostService::sendingAudioChanged, sendingAudio_, sending)) return;
    if (state_.isSharing()) panels_->showSharing();
}

}  // namespace ov::app
