#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "app/core/clock.hpp"
#include "app/viewer/transfer_records.hpp"
#include "bindings/delegates.hpp"
#include "bindings/viewer.hpp"
#include "kit/display/remote_receiver.hpp"

namespace ov::app {

class ViewerSession;

// What the engine viewer of one connection attempt reports, sorted into
// three roads: video frames go straight to the session's receiver on the
// engine thread that delivered them; the receiver's requests for a keyframe
// go back to the engine, at most one a second, and its stop is posted as an
// event; every other report becomes
// an Event posted to the main thread, where the session applies it only if
// this bridge is still its current one. Of the reports that only tell the
// newest state (displays, round-trip time, control, sound, clipboard text),
// only the newest of each kind waits for the main thread: a host cannot
// queue work or memory for the window faster than it is done. Clipboard
// text goes no further than this bridge while the session shares no
// clipboard, nor when it is over the size the clipboard takes.
//
// The engine keeps the bridge through its callback handle; the bridge
// holds its session and its engine viewer weakly, so neither is kept alive
// by it, and every posted event holds the bridge until it has been handled.
class ViewerEvents final : public bindings::ViewerDelegate,
                           public std::enable_shared_from_this<ViewerEvents> {
public:
    struct Status {
        QString text;
        bool operator==(const Status&) const = default;
    };
    struct Connected {
        bool direct = false;
        QString securityCode;
        bool operator==(const Connected&) const = default;
    };
    struct Rtt {
        double milliseconds = 0;
        bool operator==(const Rtt&) const = default;
    };
    struct Displays {
        std::vector<bindings::DisplayInfo> displays;
        std::uint32_t current = 0;
        bool operator==(const Displays&) const = default;
    };
    struct ControlAllowed {
        bool allowed = false;
        bool operator==(const ControlAllowed&) const = default;
    };
    struct Clipboard {
        QString text;
        bool operator==(const Clipboard&) const = default;
    };
    struct FilesProgress {
        FileTransfer transfer;
        bool operator==(const FilesProgress&) const = default;
    };
    struct FilesFinished {
        qint64 sent = 0;
        qint64 count = 0;
        std::optional<QString> error;
        bool operator==(const FilesFinished&) const = default;
    };
    struct DirListing {
        std::uint32_t request = 0;
        QList<RemoteItem> items;
        std::optional<QString> error;
        bool operator==(const DirListing&) const = default;
    };
    struct DownloadProgress {
        FileTransfer transfer;
        bool operator==(const DownloadProgress&) const = default;
    };
    struct DownloadFinished {
        qint64 received = 0;
        qint64 count = 0;
        QString folder;
        std::optional<QString> error;
        bool operator==(const DownloadFinished&) const = default;
    };
    struct Audio {
        bool on = false;
        std::optional<QString> error;
        bool operator==(const Audio&) const = default;
    };
    struct Closed {
        QString reason;
        // The connection broke after it had been established.
        bool lost = false;
        bool operator==(const Closed&) const = default;
    };

    // The receiver stopped decoding the host's video.
    struct VideoStopped {
        kit::RemoteReceiver::Stop why;
        bool operator==(const VideoStopped&) const = default;
    };

    using Event = std::variant<Status, Connected, Rtt, Displays, ControlAllowed, Clipboard, FilesProgress,
                               FilesFinished, DirListing, DownloadProgress, DownloadFinished, Audio, Closed,
                               VideoStopped>;

    // The least time between two keyframe requests that reach the engine.
    static constexpr std::chrono::milliseconds keyframeInterval{1000};

    // A bridge for one connection attempt of `session` (main thread). It
    // takes over the receiver's keyframe requests and its stop; `clock` is monotonic.
    static std::shared_ptr<ViewerEvents> create(ViewerSession* session,
                                                std::shared_ptr<kit::RemoteReceiver> receiver,
                                                std::shared_ptr<const Clock> clock);

    // The engine viewer created with this bridge; attached once, before it connects.
    void attach(const std::shared_ptr<bindings::ViewerProtocol>& viewer);

    // Whether the session shares the clipboard, and so takes the host's
    // clipboard text (main thread; none is taken until it says so).
    void setShareClipboard(bool share);

    // The keyframe limiter, run whenever the receiver needs a keyframe (on
    // its decoding thread): a request goes to the engine only when more than
    // keyframeInterval has passed since the last one. A request made while
    // no viewer is attached still counts.
    void askKeyframe();

    void onStatus(std::string status) override;
    void onConnected(bool direct, std::string securityCode) override;
    void onFrame(bindings::VideoFrame frame) override;
    void onRtt(double milliseconds) override;
    void onClosed(std::string reason) override;
    void onDisplays(std::vector<bindings::DisplayInfo> displays, std::uint32_t current) override;
    void onControlAllowed(bool allowed) override;
    void onClipboard(std::string text) override;
    void onFilesProgress(std::string name, std::uint32_t index, std::uint32_t count, std::uint64_t sent,
                         std::uint64_t total) override;
    void onFilesFinished(std::uint32_t sent, std::uint32_t count, std::optional<std::string> error) override;
    void onDirListing(std::uint32_t req, std::string path, std::vector<bindings::RemoteEntry> entries,
                      std::optional<std::string> error) override;
    void onDownloadProgress(std::string name, std::uint32_t index, std::uint32_t count,
                            std::uint64_t received, std::uint64_t total) override;
    void onDownloadFinished(std::uint32_t received, std::uint32_t count, std::string folder,
                            std::optional<std::string> error) override;
    void onAudio(bool on, std::optional<std::string> error) override;

private:
    ViewerEvents(ViewerSession* session, std::shared_ptr<kit::RemoteReceiver> receiver,
                 std::shared_ptr<const Clock> clock);

    // Queues `event` for the session on the main thread.
    void post(Event event);
    // Has `report` applied on the main thread in place of one of its kind
    // that still waits there.
    template <class Report>
    void postNewest(Report report);
    std::shared_ptr<bindings::ViewerProtocol> attachedViewer();
    static void releaseOnMainThread(std::shared_ptr<bindings::ViewerProtocol> viewer);

    // Set once by the constructor; engine threads only copy it.
    const QPointer<ViewerSession> session_;
    const std::shared_ptr<kit::RemoteReceiver> receiver_;
    const std::shared_ptr<const Clock> clock_;

    std::mutex lock_;  // guards the fields below
    std::weak_ptr<bindings::ViewerProtocol> viewer_;
    std::optional<std::chrono::milliseconds> lastKeyframeAsk_;
    // Of each kind, the newest report that the main thread has yet to
    // apply; one posted call applies it, and a newer one replaces it meanwhile.
    std::tuple<std::optional<Displays>, std::optional<Rtt>, std::optional<ControlAllowed>,
               std::optional<Clipboard>, std::optional<Audio>>
        newest_;

    // Set on the main thread, read on the engine's.
    std::atomic<bool> shareClipboard_{false};
};

}  // namespace ov::app
