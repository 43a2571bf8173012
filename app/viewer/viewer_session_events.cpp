// Applying what the engine reports, on the main thread.
#include <QUrl>

#include "app/core/shown_text.hpp"
#include "app/viewer/transfer_error_text.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;

// The sender's address is only compared, not followed. teardown() resets bridge_, and open() sets
// it just before connecting, so one live attempt at a time gets through. The visit picks the apply
// overload for the event's type; a new event type needs its own overload to compile.
void ViewerSession::handle(const ViewerEvents::Event& event, const ViewerEvents* from) {
    // Reports of an earlier attempt, or of one torn down, change nothing.
    if (!bridge_ || bridge_.get() != from) return;
    std::visit([this](const auto& report) { apply(report); }, event);
}

void ViewerSession::apply(const ViewerEvents::Status& event) {
    // A status that arrives late must not pull a connected or closed session back to connecting.
    if (state_.isConnecting()) setState(State::connecting(event.text));
}

void ViewerSession::apply(const ViewerEvents::Connected& event) {
    setSecurityCode(event.securityCode);
    setState(State::connected(event.direct));
    // Clears reconnectBegan_, by which Closed tells a failed attempt from the end of a working
    // session. A later loss then starts with a full time budget and the shortest delay.
    stopReconnecting();
    setReconnectGaveUp(false);
    if (shareClipboard_) clipboard_->start();
    probeResolution();
}

void ViewerSession::apply(const ViewerEvents::Rtt& event) {
    setRttMs(event.milliseconds);
}

void ViewerSession::apply(const ViewerEvents::Displays& event) {
    // The first report with displays only says which one is shown; a later
    // switch to another display asks for the chosen size again.
    const bool switched = !displays_.empty() && displayID_ != event.current;
    setDisplays(event.displays);
    setDisplayID(event.current);
    // The check stands first so that it runs on every report, not just after a switch.
    if (checkCanSetResolution() && switched) resendResolutionAfterDisplaySwitch();
}

void ViewerSession::apply(const ViewerEvents::ControlAllowed& event) {
    setControlAllowed(event.allowed);
}

void ViewerSession::apply(const ViewerEvents::Clipboard& event) {
    if (shareClipboard_) clipboard_->apply(event.text);
}

void ViewerSession::apply(const ViewerEvents::FilesProgress& event) {
    setFileTransfer(event.transfer);
}

void ViewerSession::apply(const ViewerEvents::FilesFinished& event) {
    setFileTransfer(std::nullopt);
    if (!event.error) {
        showFileNotice(
            event.count == 1
                ? L(QStringLiteral("Enviado a Descargas › Orvane del otro equipo"))
                : L(QStringLiteral("%d archivos enviados a Descargas › Orvane del otro equipo"), event.count),
            false);
        return;
    }
    const QString error = transferErrorText(*event.error);
    // With 2 of 5 files sent, the counts come before the error; with none sent, the error stands
    // alone.
    showFileNotice(event.sent > 0
                       ? L(QStringLiteral("%d de %d archivos enviados. %@"), event.sent, event.count, error)
                       : error,
                   true);
}

void ViewerSession::apply(const ViewerEvents::DirListing& event) {
    // browse() overwrites browseRequest_ each time, so if the user moves on before a folder's
    // listing arrives, that listing is dropped instead of filling the wrong folder.
    if (!browseRequest_ || *browseRequest_ != event.request) return;
    browseRequest_.reset();
    setBrowseLoading(false);
    setBrowseItems(inListingOrder(event.items));
    setBrowseError(event.error ? std::optional<QString>(L(*event.error)) : std::nullopt);
}

void ViewerSession::apply(const ViewerEvents::DownloadProgress& event) {
    setDownload(event.transfer);
}

void ViewerSession::apply(const ViewerEvents::DownloadFinished& event) {
    // Copied before setDownload() clears download_, as the success notice for a single file needs
    // the name. With no download shown there is no name, and the notice falls back to the count.
    const std::optional<QString> lastName =
        download_ ? std::optional<QString>(download_->name) : std::nullopt;
    setDownload(std::nullopt);
    const QUrl folder = QUrl::fromLocalFile(event.folder.endsWith(u'/') ? event.folder : event.folder + u'/');
    if (event.error) {
        const QString error = transferErrorText(*event.error);
        showDownloadNotice(event.received > 0 ? L(QStringLiteral("%d de %d archivos descargados. %@"),
                                                  event.received, event.count, error)
                                              : error,
                           true, folder);
        return;
    }
    showDownloadNotice(
        event.count == 1 && lastName
            // The file was named by the host: its name is set apart from the sentence.
            ? L(QStringLiteral("«%@» descargado en %@"),
                shownPeerName(*lastName, maxShownMessage, PeerControls::marked), filesFolderName())
            : L(QStringLiteral("%d archivos descargados en %@"), event.received, filesFolderName()),
        false, folder);
}

void ViewerSession::apply(const ViewerEvents::Audio& event) {
    setAudioOn(event.on);
    if (!event.error) return;
    // Otherwise checkCanPlayAudio() would ask for the failed sound again after the next
    // reconnection.
    setAudioWanted(false);
    showFileNotice(
        L(QStringLiteral("No se ha podido activar el sonido")) + QStringLiteral(": ") + L(*event.error),
        true);
}

// Three outcomes: a lost connection the user did not close starts a new round of attempts; any
// other close while reconnectBegan_ is set counts as a failed attempt and plans the next, showing
// its reason meanwhile; otherwise the session ends with that reason.
void ViewerSession::apply(const ViewerEvents::Closed& event) {
    if (event.lost && !closedByUser_) {
        beginReconnecting();
        return;
    }
    if (reconnectBegan_) {
        teardown();
        scheduleReconnect(L(event.reason));
        return;
    }
    teardown();
    setState(State::closed(event.reason));
}

void ViewerSession::apply(const ViewerEvents::VideoStopped& event) {
    // The host's picture can no longer be shown: the session ends, and only the user reconnects.
    stopReconnecting();
    teardown();
    // Every reason other than decoderStuck gets the lost-decoders text, so a new Stop value needs
    // its own case here.
    setState(State::closed(QString::fromUtf8(
        event.why == kit::RemoteReceiver::Stop::decoderStuck ? decoderStuckText : tooManyLostDecodersText)));
}

}  // namespace ov::app
