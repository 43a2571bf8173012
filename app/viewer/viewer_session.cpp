/*
 * Builds a viewer session and tears it down, turns errors into user text, and holds the setters
 * through which its state changes. Construction wires two paths: decoded frames run from the
 * receiver straight to the sink, and local clipboard changes and timer ticks come back to session
 * methods. Most setters hand the field, its change signal and the new value to updateProperty, so
 * window and session share one set of observable fields. No engine viewer is made here, so viewer_
 * and bridge_ start out null.
 */
#include "app/viewer/viewer_session.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cassert>
#include <utility>

#include "app/core/property.hpp"
#include "bindings/bridge_internal_error.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

// The two literals join into one string, so the space ending the first keeps "a" and "internet"
// apart. The text holds "é", so a conversion to QString has to read it as UTF-8.
const char* const ViewerSession::gaveUpText =
    "No se ha podido volver a conectar con el otro equipo. Comprueba que esté encendido y conectado a "
    "internet.";
const char* const ViewerSession::decoderStuckText = "No se pudo decodificar la pantalla del otro equipo";
const char* const ViewerSession::tooManyLostDecodersText =
    "No se pueden decodificar más pantallas hasta que vuelvas a abrir Orvane";

namespace {

// The display is a widget: it is deleted on its own thread, by the event loop
// when the last reference goes elsewhere (a decoding thread). One that a
// bridge kept past the application's end is left to the process's end.
void deleteSink(kit::FrameSink* sink) {
    // This test comes before the sink is touched: a widget can't be destroyed properly once the
    // application object is going away.
    if (QCoreApplication::closingDown()) return;
    // A shared_ptr runs its deleter on whichever thread drops the last reference, so the sink's
    // own thread is compared with the current one rather than assumed.
    if (sink->thread() == QThread::currentThread()) {
        delete sink;
    } else {
        sink->deleteLater();
    }
}

}  // namespace

// Each call of the returned function makes a new engine viewer, so connection attempts don't share
// one.
ViewerFactory engineViewerFactory() {
    return
        [](std::shared_ptr<bindings::ViewerDelegate> delegate) -> std::shared_ptr<bindings::ViewerProtocol> {
            return std::make_shared<bindings::Viewer>(std::move(delegate));
        };
}

// Members are initialised in the header's declaration order, not the order of this list. services_
// must stay declared ahead of the settings, receiver and timers, which read it because the
// parameter has been moved from. ownSettings_ is filled only when no settings were given, and
// settings_ refers to whichever object applies, so both must precede viewMode_ and
// remoteResolution_.
ViewerSession::ViewerSession(QString remoteID, std::optional<QString> name, ViewerSessionServices services,
                             QObject* parent)
    : QObject(parent),
      id_(QUuid::createUuid()),
      remoteID_(std::move(remoteID)),
      name_(std::move(name)),
      services_(std::move(services)),
      ownSettings_(services_.settings ? nullptr : std::make_unique<QSettings>()),
      settings_(services_.settings ? *services_.settings : *ownSettings_),
      viewMode_(storedViewMode(settings_)),
      remoteResolution_(defaultRemoteResolution(settings_)),
      sink_(new kit::FrameSink(), deleteSink),
      receiver_(std::make_shared<kit::RemoteReceiver>(services_.decoding)),
      heartbeat_(services_.clock->createTimer()),
      statsTimer_(services_.clock->createTimer()) {
    assert(services_.clock && services_.clipboard && services_.makeViewer);
    clipboard_ = std::make_unique<kit::ClipboardSync>(*services_.clipboard);

    // Decoded pictures go from the decoding thread to the sink, without the main thread.
    receiver_->setOnDecoded(
        [sink = sink_](const kit::DecodedFrame& frame) { sink->enqueue(frame.pixelBuffer); });
    // The callback holds a plain `this`; clipboard_ belongs to the session and is destroyed with
    // it.
    clipboard_->setOnLocalChange([this](const QString& text) { sendClipboard(text); });

    // The timers are only connected here; the constructor starts neither.
    connect(heartbeat_.get(), &ClockTimer::timeout, this, &ViewerSession::sendHeartbeat);
    connect(statsTimer_.get(), &ClockTimer::timeout, this, &ViewerSession::takeStats);
}

// Defined here rather than in the header, where ClipboardSync is only declared: destroying its
// unique_ptr needs the complete type.
ViewerSession::~ViewerSession() {
    // A bridge the engine still holds keeps the receiver: it no longer calls
    // back into this session, and the display goes with the session.
    receiver_->setOnNeedKeyframe(nullptr);
    receiver_->setOnStopped(nullptr);
    // This callback owns a reference to the sink, so a receiver that outlives the session would
    // otherwise keep the display alive too.
    receiver_->setOnDecoded(nullptr);
}

QString ViewerSession::message(const services::ApiError& error) {
    return services::userText(error);
}

// Takes the error by reference so that its dynamic type survives for the casts below. A pointer
// dynamic_cast yields null on a mismatch, so an unknown type falls through to the plain what()
// text.
QString ViewerSession::message(const std::exception& error) {
    if (const auto* core = dynamic_cast<const bindings::CoreError*>(&error)) {
        // Only the core's message goes through kit::L; the other two texts are shown as they come.
        return kit::L(QString::fromStdString(core->message()));
    }
    if (const auto* bridge = dynamic_cast<const bindings::BridgeInternalError*>(&error)) {
        return QString::fromStdString(bridge->errorDescription());
    }
    return QString::fromUtf8(error.what());
}

void ViewerSession::setState(State state) {
    updateProperty(this, &ViewerSession::stateChanged, state_, std::move(state));
}

void ViewerSession::setRttMs(double rttMs) {
    updateProperty(this, &ViewerSession::rttMsChanged, rttMs_, rttMs);
}

void ViewerSession::setStats(const kit::StatsSnapshot& stats) {
    updateProperty(this, &ViewerSession::statsChanged, stats_, stats);
}

void ViewerSession::setSecurityCode(std::optional<QString> code) {
    updateProperty(this, &ViewerSession::securityCodeChanged, securityCode_, std::move(code));
}

void ViewerSession::setShowStats(bool show) {
    updateProperty(this, &ViewerSession::showStatsChanged, showStats_, show);
}

void ViewerSession::setDisplays(std::vector<bindings::DisplayInfo> displays) {
    updateProperty(this, &ViewerSession::displaysChanged, displays_, std::move(displays));
}

void ViewerSession::setDisplayID(quint32 displayID) {
    updateProperty(this, &ViewerSession::displayIDChanged, displayID_, displayID);
}

void ViewerSession::setControlAllowed(bool allowed) {
    updateProperty(this, &ViewerSession::controlAllowedChanged, controlAllowed_, allowed);
}

// Records the wish and notifies, sending the host nothing by itself.
void ViewerSession::setControlling(bool controlling) {
    updateProperty(this, &ViewerSession::controllingChanged, controlling_, controlling);
}

// The new value is stored first, then passed to the bridge, if there is one, and last the
// clipboard rule is applied. Without a bridge the choice is simply kept in shareClipboard_.
void ViewerSession::setShareClipboard(bool share) {
    updateProperty(this, &ViewerSession::shareClipboardChanged, shareClipboard_, share);
    if (bridge_) bridge_->setShareClipboard(share);
    // Runs on every write, changed or not: writing true over true still reaches the bridge and
    // this call.
    applyClipboardRule();
}

void ViewerSession::setFileTransfer(std::optional<FileTransfer> transfer) {
    updateProperty(this, &ViewerSession::fileTransferChanged, fileTransfer_, std::move(transfer));
}

void ViewerSession::setFileNotice(std::optional<FileNotice> notice) {
    // Every notice is news, also the same one shown again.
    fileNotice_ = std::move(notice);
    // Emitted after the assignment, so a slot that reads fileNotice() gets the new notice.
    // Clearing with nullopt emits as well, even when there was none.
    emit fileNoticeChanged();
}

void ViewerSession::setCanBrowse(bool canBrowse) {
    updateProperty(this, &ViewerSession::canBrowseChanged, canBrowse_, canBrowse);
}

void ViewerSession::setBrowseRootName(std::optional<QString> name) {
    updateProperty(this, &ViewerSession::browseRootNameChanged, browseRootName_, std::move(name));
}

void ViewerSession::setShowFileBrowser(bool show) {
    updateProperty(this, &ViewerSession::showFileBrowserChanged, showFileBrowser_, show);
}

void ViewerSession::setBrowseItems(QList<RemoteItem> items) {
    updateProperty(this, &ViewerSession::browseItemsChanged, browseItems_, std::move(items));
}

void ViewerSession::setBrowseError(std::optional<QString> error) {
    updateProperty(this, &ViewerSession::browseErrorChanged, browseError_, std::move(error));
}

void ViewerSession::setBrowseLoading(bool loading) {
    updateProperty(this, &ViewerSession::browseLoadingChanged, browseLoading_, loading);
}

void ViewerSession::setDownload(std::optional<FileTransfer> transfer) {
    updateProperty(this, &ViewerSession::downloadChanged, download_, std::move(transfer));
}

void ViewerSession::setDownloadNotice(std::optional<DownloadNotice> notice) {
    updateProperty(this, &ViewerSession::downloadNoticeChanged, downloadNotice_, std::move(notice));
}

// Only records the path; asking the host for a listing is up to the caller.
void ViewerSession::setBrowsePath(QStringList path) {
    updateProperty(this, &ViewerSession::browsePathChanged, browsePath_, std::move(path));
}

// Neither sends the choice to the host nor stores it in the settings; this is just the observable
// value.
void ViewerSession::setRemoteResolution(RemoteResolution resolution) {
    updateProperty(this, &ViewerSession::remoteResolutionChanged, remoteResolution_, resolution);
}

void ViewerSession::setRemoteResolutions(std::vector<bindings::Resolution> resolutions) {
    updateProperty(this, &ViewerSession::remoteResolutionsChanged, remoteResolutions_,
                   std::move(resolutions));
}

void ViewerSession::setCanSetResolution(bool canSet) {
    updateProperty(this, &ViewerSession::canSetResolutionChanged, canSetResolution_, canSet);
}

// Leaves audioOn_ and audioWanted_ alone: a caller withdrawing the capability has to reset those
// itself.
void ViewerSession::setCanPlayAudio(bool canPlay) {
    updateProperty(this, &ViewerSession::canPlayAudioChanged, canPlayAudio_, canPlay);
}

void ViewerSession::setAudioOn(bool on) {
    updateProperty(this, &ViewerSession::audioOnChanged, audioOn_, on);
}

void ViewerSession::setAudioWanted(bool wanted) {
    updateProperty(this, &ViewerSession::audioWantedChanged, audioWanted_, wanted);
}

// Separate from reconnectGaveUp_, with its own signal. When both change, a slot run by the first
// signal still sees the old value of the other.
void ViewerSession::setReconnectAttempt(int attempt) {
    updateProperty(this, &ViewerSession::reconnectAttemptChanged, reconnectAttempt_, attempt);
}

void ViewerSession::setReconnectGaveUp(bool gaveUp) {
    updateProperty(this, &ViewerSession::reconnectGaveUpChanged, reconnectGaveUp_, gaveUp);
}

}  // namespace ov::app
