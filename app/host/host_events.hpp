#pragma once

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "app/host/host_event.hpp"
#include "bindings/delegates.hpp"

namespace ov::kit {
class LoopbackPipeline;
}  // namespace ov::kit

namespace ov::app {

class HostService;
class InjectionQueue;

// What the engine host calls back into: one per engine host. The engine's
// questions are answered at once on its thread from a snapshot of the host
// settings; keyframe requests go straight to the pipeline and the viewer's
// input straight to the injection queue, as its feed `feed`; every other
// callback is posted to the host service on the main thread, which applies
// it only while this bridge is its current one. Of what a viewer or the
// server may send at any rate, only the newest waits for the main thread: a
// clipboard text, a display choice, an audio switch, a file refused for room
// (an error naming this computer's disk and the room the file needs) or
// another error given while one of its kind waits takes that one's place,
// unless a session began or ended in between. Clipboard texts over the
// clipboard's limit are dropped here. The bridge reaches the
// host service and its parts only through guarded and weak pointers and
// keeps nothing of them alive: the engine may hold the bridge after the
// service is gone and let it go on one of its threads, as late as the
// process's exit, while the input target's X connection and the pipeline's
// encoder close with the service. What arrives for a part that is gone is
// dropped.
class HostEvents final : public bindings::HostDelegate, public std::enable_shared_from_this<HostEvents> {
public:
    HostEvents(std::shared_ptr<InjectionQueue> injection, std::uint64_t feed,
               std::shared_ptr<kit::LoopbackPipeline> pipeline, QPointer<HostService> service);

    // The settings snapshot; main thread writes, engine threads read.
    void setFilesFolder(std::optional<std::string> folder);
    void setSharedRoot(std::optional<std::string> root);
    void setAudioAllowed(bool allowed);

    void onRegistered(std::string remoteId) override;
    void onIncoming(std::string sessionId, std::string userId, bool unattended) override;
    void onViewerConnected(std::string sessionId, bool direct, std::string securityCode,
                           std::vector<bindings::VideoCodec> codecs) override;
    void onViewerDisconnected(std::string sessionId, std::string reason) override;
    void onKeyframeRequested() override;
    void onError(std::string message) override;
    void onDisconnected(std::string reason) override;
    void onInput(bindings::InputEvent event) override;
    void onClipboard(std::string text) override;
    void onSelectDisplay(std::uint32_t displayId) override;
    bool canChangeResolution() override;
    void onSetResolution(std::uint32_t width, std::uint32_t height) override;
    std::optional<std::string> incomingFilesFolder() override;
    void onFilesReceived(std::string folder, std::vector<std::string> names) override;
    std::optional<std::string> sharedFilesRoot() override;
    void onFilesDownloaded(std::vector<std::string> names) override;
    bool audioAllowed() override;
    void onAudioSending(bool sending) override;

private:
    // A report of which only the newest value matters, until the main thread takes it.
    struct Newest {
        HostEvent event;
    };

    // Hands `event` to the host service on the main thread, with this bridge
    // as its sender (kept alive until then). Events posted from one thread
    // are applied in that order.
    void post(HostEvent event);
    // Posts the start or end of a session: later reports wait behind it.
    void postSessionEdge(HostEvent event);
    // Posts `event` unless one of its kind waits, which it then replaces.
    void postNewest(HostEvent event);
    // The main thread takes the value of `newest`; a later one is posted anew.
    HostEvent take(const std::shared_ptr<Newest>& newest);

    const std::weak_ptr<InjectionQueue> injection_;
    const std::uint64_t feed_;
    const std::weak_ptr<kit::LoopbackPipeline> pipeline_;
    const QPointer<HostService> service_;

    std::mutex folderLock_;  // guards the three answers below
    std::optional<std::string> filesFolder_;
    std::optional<std::string> sharedRoot_;
    bool audioAllowedSetting_ = true;

    std::mutex postLock_;  // guards the reports waiting below
    // By kind of event, the report posted and not yet taken, if it may still be replaced.
    std::array<std::shared_ptr<Newest>, std::variant_size_v<HostEvent>> newest_;
};

}  // namespace ov::app
