#include "app/viewer/viewer_events.hpp"

#include <cstddef>
#include <utility>

#include "app/core/main_thread.hpp"
#include "app/core/shown_text.hpp"
#include "app/viewer/viewer_session.hpp"
#include "bindings/kit_conversions.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "kit/frames/host_clock.hpp"

namespace ov::app {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A status, reason or error text as the session may show it.
QString message(const std::string& value) {
    return shownPeerText(value, maxShownMessage);
}

std::optional<QString> message(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return message(*value);
}

std::vector<bindings::DisplayInfo> shownDisplays(std::vector<bindings::DisplayInfo> displays) {
    for (bindings::DisplayInfo& display : displays) {
        display.name = shownPeerText(display.name, maxShownName).toStdString();
    }
    return displays;
}

FileTransfer transfer(const QString& name, std::uint32_t index, std::uint32_t count, std::uint64_t done,
                      std::uint64_t total) {
    return {name, static_cast<qint64>(index), static_cast<qint64>(count), done, total};
}

}  // namespace

ViewerEvents::ViewerEvents(ViewerSession* session, std::shared_ptr<kit::RemoteReceiver> receiver,
                           std::shared_ptr<const Clock> clock)
    : session_(session), receiver_(std::move(receiver)), clock_(std::move(clock)) {}

std::shared_ptr<ViewerEvents> ViewerEvents::create(ViewerSession* session,
                                                   std::shared_ptr<kit::RemoteReceiver> receiver,
                                                   std::shared_ptr<const Clock> clock) {
    std::shared_ptr<ViewerEvents> bridge(new ViewerEvents(session, std::move(receiver), std::move(clock)));
    bridge->receiver_->setOnNeedKeyframe([weak = std::weak_ptr<ViewerEvents>(bridge)] {
        if (const auto bridge = weak.lock()) bridge->askKeyframe();
    });
    bridge->receiver_->setOnStopped(
        [weak = std::weak_ptr<ViewerEvents>(bridge)](kit::RemoteReceiver::Stop why) {
            if (const auto bridge = weak.lock()) bridge->post(VideoStopped{why});
        });
    return bridge;
}

void ViewerEvents::attach(const std::shared_ptr<bindings::ViewerProtocol>& viewer) {
    std::lock_guard lock(lock_);
    viewer_ = viewer;
}

std::shared_ptr<bindings::ViewerProtocol> ViewerEvents::attachedViewer() {
    std::lock_guard lock(lock_);
    return viewer_.lock();
}

void ViewerEvents::askKeyframe() {
    const std::chrono::milliseconds now = clock_->now();
    {
        std::lock_guard lock(lock_);
        if (lastKeyframeAsk_ && now - *lastKeyframeAsk_ <= keyframeInterval) return;
        lastKeyframeAsk_ = now;
    }
    // The engine is called without the lock held.
    if (auto viewer = attachedViewer()) {
        viewer->requestKeyframe();
        releaseOnMainThread(std::move(viewer));
    }
}

void ViewerEvents::releaseOnMainThread(std::shared_ptr<bindings::ViewerProtocol> viewer) {
    // The session may have let the viewer go meanwhile: the engine object is
    // then freed by the main thread, never from within one of its own callbacks.
    if (viewer) postToMainThread([viewer = std::move(viewer)] {});
}

void ViewerEvents::post(Event event) {
    postToMainThread([session = session_, event = std::move(event), self = shared_from_this()] {
        if (session) session->handle(event, self.get());
    });
}

template <class Report>
void ViewerEvents::postNewest(Report report) {
    // The report replaced is freed once the lock is let go.
    std::optional<Report> replaced{std::move(report)};
    {
        std::lock_guard lock(lock_);
        std::optional<Report>& waiting = std::get<std::optional<Report>>(newest_);
        const bool posted = waiting.has_value();
        waiting.swap(replaced);
        if (posted) return;  // the call already posted applies this one
    }
    postToMainThread([session = session_, self = shared_from_this()] {
        std::optional<Report> newest;
        {
            std::lock_guard lock(self->lock_);
            newest.swap(std::get<std::optional<Report>>(self->newest_));
        }
        if (session && newest) session->handle(Event{*std::move(newest)}, self.get());
    });
}

void ViewerEvents::onStatus(std::string status) {
    post(Status{message(status)});
}

void ViewerEvents::onConnected(bool direct, std::string securityCode) {
    post(Connected{direct, text(securityCode)});
}

void ViewerEvents::onFrame(bindings::VideoFrame frame) {
    // Straight to the decoder's queue: no hop through the main thread.
    receiver_->receive(bindings::encodedFrame(std::move(frame), kit::HostClock::now()));
}

void ViewerEvents::onRtt(double milliseconds) {
    postNewest(Rtt{milliseconds});
}

void ViewerEvents::onClosed(std::string reason) {
    // Asked here, before the engine moves on: did an established connection break?
    auto viewer = attachedViewer();
    const bool lost = viewer && viewer->connectionLost();
    releaseOnMainThread(std::move(viewer));
    post(Closed{message(reason), lost});
}

void ViewerEvents::onDisplays(std::vector<bindings::DisplayInfo> displays, std::uint32_t current) {
    postNewest(Displays{shownDisplays(std::move(displays)), current});
}

void ViewerEvents::onControlAllowed(bool allowed) {
    postNewest(ControlAllowed{allowed});
}

void ViewerEvents::setShareClipboard(bool share) {
    shareClipboard_ = share;
}

void ViewerEvents::onClipboard(std::string clipboardText) {
    // A text the session would not apply is let go here, before it is
    // converted or waits for the main thread.
    if (!shareClipboard_ || clipboardText.size() > static_cast<std::size_t>(kit::ClipboardSync::maxBytes)) {
        return;
    }
    postNewest(Clipboard{text(clipboardText)});
}

void ViewerEvents::onFilesProgress(std::string name, std::uint32_t index, std::uint32_t count,
                                   std::uint64_t sent, std::uint64_t total) {
    post(FilesProgress{transfer(text(name), index, count, sent, total)});
}

void ViewerEvents::onFilesFinished(std::uint32_t sent, std::uint32_t count,
                                   std::optional<std::string> error) {
    post(FilesFinished{sent, count, message(error)});
}

void ViewerEvents::onDirListing(std::uint32_t req, std::string, std::vector<bindings::RemoteEntry> entries,
                                std::optional<std::string> error) {
    // Only the request id tells which listing this answers.
    QList<RemoteItem> items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const bindings::RemoteEntry& entry : entries) items.append(remoteItem(entry));
    post(DirListing{req, std::move(items), message(error)});
}

void ViewerEvents::onDownloadProgress(std::string name, std::uint32_t index, std::uint32_t count,
                                      std::uint64_t received, std::uint64_t total) {
    // The host named the file: it is shown as a listed name is.
    const QString shown = shownPeerText(name, maxShownMessage, PeerControls::marked);
    post(DownloadProgress{transfer(shown, index, count, received, total)});
}

void ViewerEvents::onDownloadFinished(std::uint32_t received, std::uint32_t count, std::string folder,
                                      std::optional<std::string> error) {
    post(DownloadFinished{received, count, text(folder), message(error)});
}

void ViewerEvents::onAudio(bool on, std::optional<std::string> error) {
    postNewest(Audio{on, message(error)});
}

}  // namespace ov::app
