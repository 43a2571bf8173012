/*
 * Turns engine callbacks into direct answers, direct calls or events for the main thread. Events
 * take one of three routes: post queues one that nothing replaces, postNewest keeps one
 * replaceable report per kind in newest_, and postSessionEdge empties those slots before queueing
 * a session's start or end. The main thread collects a replaceable report through take, so it gets
 * the value as it stands then. folderLock_ covers the settings answers and postLock_ the slots,
 * and no method takes both.
 */
#include "app/host/host_events.hpp"

#include <QString>

#include <utility>

#include "app/core/main_thread.hpp"
#include "app/core/room_refusal.hpp"
#include "app/host/host_service.hpp"
#include "app/host/injection_queue.hpp"
#include "bindings/kit_conversions.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "kit/pipeline/loopback_pipeline.hpp"

namespace ov::app {

// The bridge must be owned by a shared_ptr before an event is posted, because posting calls
// shared_from_this.
HostEvents::HostEvents(std::shared_ptr<InjectionQueue> injection, std::uint64_t feed,
                       std::shared_ptr<kit::LoopbackPipeline> pipeline, QPointer<HostService> service)
    : injection_(std::move(injection)),
      feed_(feed),
      pipeline_(std::move(pipeline)),
      service_(std::move(service)) {}

void HostEvents::setFilesFolder(std::optional<std::string> folder) {
    std::lock_guard lock(folderLock_);
    filesFolder_ = std::move(folder);
}

void HostEvents::setSharedRoot(std::optional<std::string> root) {
    std::lock_guard lock(folderLock_);
    sharedRoot_ = std::move(root);
}

void HostEvents::setAudioAllowed(bool allowed) {
    std::lock_guard lock(folderLock_);
    audioAllowedSetting_ = allowed;
}

// This computer's remote ID comes from the web service's device token.
void HostEvents::onRegistered(std::string) {}

// Goes through post, so a second request never overwrites one still waiting.
void HostEvents::onIncoming(std::string sessionId, std::string userId, bool unattended) {
    post(host_event::Incoming{std::move(sessionId), std::move(userId), unattended});
}

void HostEvents::onViewerConnected(std::string, bool direct, std::string securityCode,
                                   std::vector<bindings::VideoCodec> codecs) {
    postSessionEdge(host_event::Connected{direct, std::move(securityCode), std::move(codecs)});
}

void HostEvents::onViewerDisconnected(std::string, std::string) {
    postSessionEdge(host_event::Disconnected{});
}

void HostEvents::onKeyframeRequested() {
    // The locked pointer keeps the pipeline alive for the length of the call, even if the service
    // lets go of it meanwhile.
    if (const auto pipeline = pipeline_.lock()) pipeline->requestKeyframe();
}

// A file the viewer sent that this computer's disk had no room for comes as
// an error naming that disk and the room needed.
void HostEvents::onError(std::string message) {
    if (const std::optional<std::uint64_t> room = roomNeeded(QString::fromStdString(message), noSpaceHere)) {
        // The two outcomes are different kinds with separate slots, so a refusal and an ordinary
        // error never replace each other.
        postNewest(host_event::FileRefusedForRoom{*room});
    } else {
        postNewest(host_event::Error{std::move(message)});
    }
}

void HostEvents::onDisconnected(std::string) {
    postSessionEdge(host_event::ServerLost{});
}

void HostEvents::onInput(bindings::InputEvent event) {
    if (const auto injection = injection_.lock()) injection->push(feed_, bindings::remoteInput(event));
}

void HostEvents::onClipboard(std::string text) {
    // Such a text is never applied: it goes before it is copied or converted.
    if (text.size() > std::size_t(kit::ClipboardSync::maxBytes)) return;
    postNewest(host_event::Clipboard{std::move(text)});
}

void HostEvents::onSelectDisplay(std::uint32_t displayId) {
    postNewest(host_event::SelectDisplay{displayId});
}

// This host never changes its screen resolution for a viewer.
bool HostEvents::canChangeResolution() {
    return false;
}

void HostEvents::onSetResolution(std::uint32_t, std::uint32_t) {}

// Returns a copy made under the lock, since the main thread may change the setting right after;
// none means receiving files is off.
std::optional<std::string> HostEvents::incomingFilesFolder() {
    std::lock_guard lock(folderLock_);
    return filesFolder_;
}

void HostEvents::onFilesReceived(std::string folder, std::vector<std::string> names) {
    post(host_event::FilesReceived{std::move(folder), std::move(names)});
}

std::optional<std::string> HostEvents::sharedFilesRoot() {
    std::lock_guard lock(folderLock_);
    return sharedRoot_;
}

void HostEvents::onFilesDownloaded(std::vector<std::string> names) {
    post(host_event::FilesDownloaded{std::move(names)});
}

bool HostEvents::audioAllowed() {
    std::lock_guard lock(folderLock_);
    return audioAllowedSetting_;
}

void HostEvents::onAudioSending(bool sending) {
    postNewest(host_event::AudioSending{sending});
}

void HostEvents::post(HostEvent event) {
    // The guarded pointer is only read on the main thread, where the host
    // service lives and dies.
    postToMainThread([service = service_, event = std::move(event), self = shared_from_this()]() mutable {
        // The raw bridge pointer tells the service which bridge sent the event; self keeps that
        // address valid until the call is done.
        if (service) service->handle(std::move(event), self.get());
    });
}

void HostEvents::postSessionEdge(HostEvent event) {
    std::lock_guard lock(postLock_);
    // Emptying a slot cancels nothing: the closure already queued holds its own pointer and still
    // delivers ahead of this edge. Clearing and posting share one lock, or a report slipping in
    // between would sit before the edge yet accept values from after it.
    for (std::shared_ptr<Newest>& waiting : newest_) waiting.reset();
    post(std::move(event));
}

void HostEvents::postNewest(HostEvent event) {
    std::lock_guard lock(postLock_);
    std::shared_ptr<Newest>& waiting = newest_[event.index()];
    if (waiting) {
        // The new value inherits the old one's place in the queue: clipboard texts A, B and C sent
        // before the main thread runs give one delivery, C.
        waiting->event = std::move(event);
        return;
    }
    waiting = std::make_shared<Newest>(std::move(event));
    postToMainThread([service = service_, newest = waiting, self = shared_from_this()] {
        HostEvent event = self->take(newest);
        if (service) service->handle(std::move(event), self.get());
    });
}

HostEvent HostEvents::take(const std::shared_ptr<Newest>& newest) {
    std::lock_guard lock(postLock_);
    std::shared_ptr<Newest>& waiting = newest_[newest->event.index()];
    // After a session edge the slot may hold a later report. With text A queued, then a
    // disconnect, then text B, taking A must leave B's slot alone so that B can still be replaced.
    if (waiting == newest) waiting.reset();
    return std::move(newest->event);
}

}  // namespace ov::app
