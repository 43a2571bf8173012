#pragma once

#include <QClipboard>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/clock.hpp"
#include "app/core/task_slot.hpp"
#include "app/host/file_revealer.hpp"
#include "app/host/host_places.hpp"
#include "app/viewer/demo_listing.hpp"
#include "app/viewer/session_state.hpp"
#include "app/viewer/transfer_records.hpp"
#include "app/viewer/view_choices.hpp"
#include "app/viewer/viewer_events.hpp"
#include "bindings/delegates.hpp"
#include "bindings/records.hpp"
#include "bindings/viewer.hpp"
#include "kit/display/frame_sink.hpp"
#include "kit/display/remote_receiver.hpp"
#include "kit/frames/latency_stats.hpp"
#include "kit/frames/pixel_buffer.hpp"
#include "kit/input/remote_input.hpp"
#include "services/keychain/device_identity.hpp"
#include "services/web/expected.hpp"
#include "services/web/remote_api.hpp"

namespace ov::kit {
class ClipboardSync;
}

namespace ov::app {

// Makes the engine viewer of one connection attempt, reporting to `delegate`.
using ViewerFactory = std::function<std::shared_ptr<bindings::ViewerProtocol>(
    std::shared_ptr<bindings::ViewerDelegate> delegate)>;

// The engine's own viewer.
ViewerFactory engineViewerFactory();

// What demo mode shows in a session; read once by whoever wires the sessions.
struct ViewerDemo {
    bool enabled = false;
    // The host's sound is offered and shown as playing.
    bool audio = false;
    // The still picture of the remote screen, if there is one.
    std::function<kit::PixelBuffer()> screen;
    // The canned entries of a folder of the shared folder, given as path components.
    std::function<std::vector<bindings::RemoteEntry>(const QStringList& path)> listing = demoListing;
};

// What a session needs of the rest of the program.
struct ViewerSessionServices {
    ViewerFactory makeViewer = engineViewerFactory();
    // Monotonic, counting through sleep: heartbeats, statistics, reconnection
    // and notices run on it, and the keyframe limiter reads it.
    std::shared_ptr<Clock> clock;
    // The clipboard shared with the host; it outlives the session.
    QClipboard* clipboard = nullptr;
    ViewerDemo demo;
    // The user's settings, which keep the view mode and the remote
    // resolution; null for the application's own.
    QSettings* settings = nullptr;
    // Where downloads go: the folder of received and downloaded files.
    QString filesFolder = hostFilesFolder();
    // Opens a local folder in the file manager; false when nothing did.
    std::function<QCoro::Task<bool>(QString folder)> openFolder = [](QString folder) {
        return makeDesktopFileRevealer()->openFolder(std::move(folder));
    };
    // How the remote picture is decoded.
    kit::ReceiverDecoding decoding = {};
};

// One remote session in which this computer is the viewer: the grant from the
// web service, the engine connection, what the host reports, the user's
// control, clipboard, display and sound choices, how the remote picture is
// sized, the host's shared folder and the files sent either way, and the
// automatic reconnection of a connection that broke. The session window
// reads its properties and calls its operations; everything runs on the
// main thread.
//
// Its implementation is split by concern: opening and closing, event
// handling, control, the capability probe, resolution, files,
// reconnection, notices, demo.
class ViewerSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString remoteID READ remoteID CONSTANT)
    Q_PROPERTY(std::optional<QString> name READ name CONSTANT)
    Q_PROPERTY(ov::app::ViewerSessionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double rttMs READ rttMs NOTIFY rttMsChanged)
    Q_PROPERTY(ov::kit::StatsSnapshot stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(std::optional<QString> securityCode READ securityCode NOTIFY securityCodeChanged)
    Q_PROPERTY(bool showStats READ showStats WRITE setShowStats NOTIFY showStatsChanged)
    Q_PROPERTY(std::vector<ov::bindings::DisplayInfo> displays READ displays NOTIFY displaysChanged)
    Q_PROPERTY(quint32 displayID READ displayID NOTIFY displayIDChanged)
    Q_PROPERTY(bool controlAllowed READ controlAllowed NOTIFY controlAllowedChanged)
    Q_PROPERTY(bool controlling READ controlling WRITE setControlling NOTIFY controllingChanged)
    Q_PROPERTY(bool shareClipboard READ shareClipboard WRITE setShareClipboard NOTIFY shareClipboardChanged)
    Q_PROPERTY(std::optional<ov::app::FileTransfer> fileTransfer READ fileTransfer NOTIFY fileTransferChanged)
    Q_PROPERTY(std::optional<ov::app::FileNotice> fileNotice READ fileNotice NOTIFY fileNoticeChanged)
    Q_PROPERTY(bool canBrowse READ canBrowse NOTIFY canBrowseChanged)
    Q_PROPERTY(std::optional<QString> browseRootName READ browseRootName NOTIFY browseRootNameChanged)
    Q_PROPERTY(
        bool showFileBrowser READ showFileBrowser WRITE setShowFileBrowser NOTIFY showFileBrowserChanged)
    Q_PROPERTY(QStringList browsePath READ browsePath NOTIFY browsePathChanged)
    Q_PROPERTY(QList<ov::app::RemoteItem> browseItems READ browseItems NOTIFY browseItemsChanged)
    Q_PROPERTY(std::optional<QString> browseError READ browseError NOTIFY browseErrorChanged)
    Q_PROPERTY(bool browseLoading READ browseLoading NOTIFY browseLoadingChanged)
    Q_PROPERTY(std::optional<ov::app::FileTransfer> download READ download NOTIFY downloadChanged)
    Q_PROPERTY(std::optional<ov::app::DownloadNotice> downloadNotice READ downloadNotice NOTIFY
                   downloadNoticeChanged)
    Q_PROPERTY(ov::app::ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(
        ov::app::RemoteResolution remoteResolution READ remoteResolution NOTIFY remoteResolutionChanged)
    Q_PROPERTY(std::vector<ov::bindings::Resolution> remoteResolutions READ remoteResolutions NOTIFY
                   remoteResolutionsChanged)
    Q_PROPERTY(bool canSetResolution READ canSetResolution NOTIFY canSetResolutionChanged)
    Q_PROPERTY(bool canPlayAudio READ canPlayAudio NOTIFY canPlayAudioChanged)
    Q_PROPERTY(bool audioOn READ audioOn NOTIFY audioOnChanged)
    Q_PROPERTY(bool audioWanted READ audioWanted NOTIFY audioWantedChanged)
    Q_PROPERTY(int reconnectAttempt READ reconnectAttempt NOTIFY reconnectAttemptChanged)
    Q_PROPERTY(bool reconnectGaveUp READ reconnectGaveUp NOTIFY reconnectGaveUpChanged)

public:
    using State = ViewerSessionState;

    // The give-up text of the automatic reconnection.
    static const char* const gaveUpText;
    // Why a session ended when its video could no longer be decoded.
    static const char* const decoderStuckText;
    static const char* const tooManyLostDecodersText;
    // The back-off delays of the automatic attempts; the last one repeats.
    static constexpr std::chrono::milliseconds reconnectDelays[] = {
        std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
        std::chrono::seconds(15)};
    // How long after a loss an attempt may still start.
    static constexpr std::chrono::milliseconds reconnectBudget{std::chrono::seconds(120)};
    static constexpr std::chrono::milliseconds statsInterval{500};
    // The shortest and the longest grant heartbeat, whatever the web service asks for.
    static constexpr std::chrono::seconds shortestHeartbeat{5};
    static constexpr std::chrono::seconds longestHeartbeat{std::chrono::hours(24)};
    static constexpr std::chrono::milliseconds fileNoticeTime{5000};
    static constexpr std::chrono::milliseconds failedFileNoticeTime{8000};
    static constexpr std::chrono::milliseconds downloadNoticeTime{12000};
    static constexpr std::chrono::milliseconds probeInterval{500};
    static constexpr int probeAttempts = 20;
    // How long the screen view's size must stay put before it is sent.
    static constexpr std::chrono::milliseconds resolutionSettleTime{600};
    static constexpr std::chrono::milliseconds resolutionsPollInterval{1000};

    // A session to the host `remoteID` (nine digits), shown as `name` when
    // given. It starts connecting("Preparando…") and makes no request.
    ViewerSession(QString remoteID, std::optional<QString> name, ViewerSessionServices services,
                  QObject* parent = nullptr);
    // Releases what the session holds; neither closes the engine viewer nor
    // ends the grant (close() does).
    ~ViewerSession() override;

    const QUuid& id() const { return id_; }
    const QString& remoteID() const { return remoteID_; }
    const std::optional<QString>& name() const { return name_; }

    const State& state() const { return state_; }
    double rttMs() const { return rttMs_; }
    const kit::StatsSnapshot& stats() const { return stats_; }
    const std::optional<QString>& securityCode() const { return securityCode_; }
    bool showStats() const { return showStats_; }
    void setShowStats(bool show);

    const std::vector<bindings::DisplayInfo>& displays() const { return displays_; }
    quint32 displayID() const { return displayID_; }
    bool controlAllowed() const { return controlAllowed_; }
    bool controlling() const { return controlling_; }
    // The user's wish to drive the host; input is sent only while it holds.
    void setControlling(bool controlling);
    bool shareClipboard() const { return shareClipboard_; }
    // Every write starts the clipboard synchronisation while connected and
    // stops it otherwise.
    void setShareClipboard(bool share);

    const std::optional<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    const std::optional<FileNotice>& fileNotice() const { return fileNotice_; }
    bool canBrowse() const { return canBrowse_; }
    const std::optional<QString>& browseRootName() const { return browseRootName_; }
    bool showFileBrowser() const { return showFileBrowser_; }
    void setShowFileBrowser(bool show);
    const QStringList& browsePath() const { return browsePath_; }
    const QList<RemoteItem>& browseItems() const { return browseItems_; }
    const std::optional<QString>& browseError() const { return browseError_; }
    bool browseLoading() const { return browseLoading_; }
    const std::optional<FileTransfer>& download() const { return download_; }
    // The files folder as texts name it ("Descargas › Orvane").
    QString filesFolderName() const;
    // Stops the running download: the engine's reports end it, and a demo
    // download goes at once.
    void cancelDownload();
    const std::optional<DownloadNotice>& downloadNotice() const { return downloadNotice_; }

    ViewMode viewMode() const { return viewMode_; }
    // Every write is also stored as the mode new sessions start with.
    void setViewMode(ViewMode mode);
    // The view that shows the remote screen, kept weakly; the window sets it
    // when it makes the view.
    QWidget* screenView() const { return screenView_; }
    void setScreenView(QWidget* view) { screenView_ = view; }
    const RemoteResolution& remoteResolution() const { return remoteResolution_; }
    // The sizes the host offers, in its order.
    const std::vector<bindings::Resolution>& remoteResolutions() const { return remoteResolutions_; }
    bool canSetResolution() const { return canSetResolution_; }

    bool canPlayAudio() const { return canPlayAudio_; }
    bool audioOn() const { return audioOn_; }
    bool audioWanted() const { return audioWanted_; }

    int reconnectAttempt() const { return reconnectAttempt_; }
    bool reconnectGaveUp() const { return reconnectGaveUp_; }

    // The decoded remote screen, for the session window to show. The window
    // borrows it: it gives it back (setParent(nullptr)) before it goes.
    kit::FrameSink& sink() const { return *sink_; }
    kit::RemoteReceiver& receiver() const { return *receiver_; }
    // The engine viewer of the current connection attempt, if any; the
    // window's file areas cancel transfers through it.
    bindings::ViewerProtocol* viewer() const { return viewer_.get(); }

    // Opening and closing.

    // Keeps the arguments for reconnection and opens the session: a grant for
    // the signed-in account (`useAccount`) or for this computer's anonymous
    // `identity` (without one, the text given for it is why the session
    // closes), the relay address, the engine connection. Completes when the
    // connection has started; a failure is shown as the closed state, a
    // cancelled opening changes nothing.
    QCoro::Task<> start(std::shared_ptr<services::RemoteAPI> api,
                        services::Expected<services::DeviceIdentity, QString> identity, bool useAccount);
    // The user ends the session: no reconnection from now on, the connection
    // and the grant are ended, and the state becomes closed("Sesión cerrada")
    // unless it already was closed.
    void close();

    // View mode and remote resolution.

    // Sizes and centres the window of the screen view around the remote
    // picture, never larger than pixel for pixel on its screen.
    void fitWindowToRemote();
    // The screen view's size changed: in fitWindow mode its pixel size is
    // sent once it has stayed put for resolutionSettleTime.
    void screenViewResized();
    // The user's choice of resolution: kept, remembered (fitWindow and
    // original only) and sent at once when the host can take it.
    void chooseRemoteResolution(RemoteResolution choice);

    // Remote files.

    // Opens the file browser on the folder shown last, listed afresh.
    void openFileBrowser();
    // Lists the folder at `path` (components below the shared folder).
    void browse(QStringList path);
    // Lists the parent of the folder shown.
    void browseUp();
    // Downloads these entries of the folder shown into the files folder.
    void downloadFiles(const QStringList& names);
    // Asks the file manager to open the folder of the last download and
    // drops its notice once it did; when none did, the notice says so and
    // where the folder is. A notice that changed meanwhile is left as it is.
    void revealDownloads();
    // Sends these local files to the host as one batch.
    void sendFiles(const QList<QUrl>& urls);

    // Control, clipboard, displays and sound.

    // Forwards one input event while the user controls, the host allows
    // control and the session is connected; drops it otherwise.
    void sendInput(const kit::RemoteInput& input);
    // Control, Alt and Delete down, then up in reverse order, each as sendInput.
    void sendCtrlAltDelete();
    // Asks the host to show another display; it is shown once the host says so.
    void selectDisplay(quint32 displayID);
    // Switches the host's sound on or off when the host can send it.
    void toggleAudio();

    // Reconnection.

    // The user reconnects by hand: with the signed-in account when
    // `useAccount` is true, with the last start's choice when it is absent.
    // Sound is no longer asked for.
    void reconnect(std::optional<bool> useAccount = std::nullopt);
    // Starts the automatic reconnection afresh (the window's "Reintentar"):
    // nothing for a session without start arguments or closed by the user.
    void beginReconnecting();

    // Demo mode: a canned connected session without network or engine.
    void startDemo();

signals:
    void stateChanged();
    void rttMsChanged();
    void statsChanged();
    void securityCodeChanged();
    void showStatsChanged();
    void displaysChanged();
    void displayIDChanged();
    void controlAllowedChanged();
    void controllingChanged();
    void shareClipboardChanged();
    void fileTransferChanged();
    void fileNoticeChanged();
    void canBrowseChanged();
    void browseRootNameChanged();
    void showFileBrowserChanged();
    void browsePathChanged();
    void browseItemsChanged();
    void browseErrorChanged();
    void browseLoadingChanged();
    void downloadChanged();
    void downloadNoticeChanged();
    void viewModeChanged();
    void remoteResolutionChanged();
    void remoteResolutionsChanged();
    void canSetResolutionChanged();
    void canPlayAudioChanged();
    void audioOnChanged();
    void audioWantedChanged();
    void reconnectAttemptChanged();
    void reconnectGaveUpChanged();

private:
    friend class ViewerEvents;

    // The arguments of the last start, kept for reconnection.
    struct StartArgs {
        std::shared_ptr<services::RemoteAPI> api;
        services::Expected<services::DeviceIdentity, QString> identity;
        bool useAccount = false;
    };
    // Why an opening stopped: nothing to show when it was cancelled.
    struct OpenFailure {
        std::optional<QString> text;
    };
    // A grant held with the web service.
    struct Grant {
        std::shared_ptr<services::RemoteAPI> api;
        std::optional<services::DeviceIdentity> anonymous;
        QString sessionID;
    };

    // Opening and closing (viewer_session_opening.cpp).
    QCoro::Task<std::optional<OpenFailure>> open(
        std::shared_ptr<services::RemoteAPI> api,
        services::Expected<services::DeviceIdentity, QString> identity, bool useAccount);
    void startHeartbeat(qint64 seconds);
    void sendHeartbeat();
    void startStats();
    void takeStats();
    void teardown();
    static void endGrant(Grant grant);

    // Event handling (viewer_session_events.cpp).
    void handle(const ViewerEvents::Event& event, const ViewerEvents* from);
    void apply(const ViewerEvents::Status& event);
    void apply(const ViewerEvents::Connected& event);
    void apply(const ViewerEvents::Rtt& event);
    void apply(const ViewerEvents::Displays& event);
    void apply(const ViewerEvents::ControlAllowed& event);
    void apply(const ViewerEvents::Clipboard& event);
    void apply(const ViewerEvents::FilesProgress& event);
    void apply(const ViewerEvents::FilesFinished& event);
    void apply(const ViewerEvents::DirListing& event);
    void apply(const ViewerEvents::DownloadProgress& event);
    void apply(const ViewerEvents::DownloadFinished& event);
    void apply(const ViewerEvents::Audio& event);
    void apply(const ViewerEvents::Closed& event);
    void apply(const ViewerEvents::VideoStopped& event);

    // Control and capabilities (viewer_session_control.cpp, viewer_session_probe.cpp).
    void applyClipboardRule();
    void sendClipboard(const QString& text);
    bool checkCanPlayAudio();
    bool checkCanBrowse();
    void probeResolution();

    // Remote resolution (viewer_session_resolution.cpp).
    void sendResolution();
    void applyRemoteResolution();
    bool checkCanSetResolution();
    void pollRemoteResolutions();
    // The host reported its displays: a switch to another display sends the choice again.
    void resendResolutionAfterDisplaySwitch();

    // Reconnection (viewer_session_reconnection.cpp).
    void scheduleReconnect(std::optional<QString> text);
    void stopReconnecting();

    // Notices (viewer_session_notices.cpp).
    void showFileNotice(QString text, bool failed);
    void showDownloadNotice(QString text, bool failed, QUrl folder);

    // The text shown for an error that stopped an opening or a transfer.
    static QString message(const services::ApiError& error);
    static QString message(const std::exception& error);
    // The text shown for a refused session grant.
    static QString grantRefusal(const services::ApiError& error);

    // Observed setters: each notifies only on a real change.
    void setState(State state);
    void setRttMs(double rttMs);
    void setStats(const kit::StatsSnapshot& stats);
    void setSecurityCode(std::optional<QString> code);
    void setDisplays(std::vector<bindings::DisplayInfo> displays);
    void setDisplayID(quint32 displayID);
    void setControlAllowed(bool allowed);
    void setFileTransfer(std::optional<FileTransfer> transfer);
    void setFileNotice(std::optional<FileNotice> notice);
    void setCanBrowse(bool canBrowse);
    void setBrowseRootName(std::optional<QString> name);
    void setBrowseItems(QList<RemoteItem> items);
    void setBrowseError(std::optional<QString> error);
    void setBrowseLoading(bool loading);
    void setDownload(std::optional<FileTransfer> transfer);
    void setDownloadNotice(std::optional<DownloadNotice> notice);
    void setBrowsePath(QStringList path);
    void setRemoteResolution(RemoteResolution resolution);
    void setRemoteResolutions(std::vector<bindings::Resolution> resolutions);
    void setCanSetResolution(bool canSet);
    void setCanPlayAudio(bool canPlay);
    void setAudioOn(bool on);
    void setAudioWanted(bool wanted);
    void setReconnectAttempt(int attempt);
    void setReconnectGaveUp(bool gaveUp);

    bool connected() const { return state_.isConnected(); }
    bool demo() const { return services_.demo.enabled; }

    const QUuid id_;
    const QString remoteID_;
    const std::optional<QString> name_;
    ViewerSessionServices services_;
    // The application's settings, when none were given.
    std::unique_ptr<QSettings> ownSettings_;
    QSettings& settings_;

    State state_ = State::connecting(QStringLiteral("Preparando…"));
    double rttMs_ = 0;
    kit::StatsSnapshot stats_ = kit::StatsSnapshot::empty();
    std::optional<QString> securityCode_;
    bool showStats_ = false;

    std::vector<bindings::DisplayInfo> displays_;
    quint32 displayID_ = 0;
    bool controlAllowed_ = false;
    bool controlling_ = true;
    bool shareClipboard_ = true;

    std::optional<FileTransfer> fileTransfer_;
    std::optional<FileNotice> fileNotice_;
    TaskSlot noticeTask_;
    bool canBrowse_ = false;
    std::optional<QString> browseRootName_;
    bool showFileBrowser_ = false;
    QStringList browsePath_;
    QList<RemoteItem> browseItems_;
    std::optional<QString> browseError_;
    bool browseLoading_ = false;
    std::optional<std::uint32_t> browseRequest_;
    std::optional<FileTransfer> download_;
    std::optional<DownloadNotice> downloadNotice_;
    TaskSlot downloadNoticeTask_;
    TaskSlot revealTask_;

    ViewMode viewMode_ = ViewMode::fit;
    QPointer<QWidget> screenView_;
    RemoteResolution remoteResolution_;
    std::vector<bindings::Resolution> remoteResolutions_;
    bool canSetResolution_ = false;
    // The last pixel size sent in fitWindow mode, only to spare repeats.
    std::optional<QSize> sentResolution_;
    TaskSlot resolutionTask_;
    TaskSlot resolutionProbe_;
    TaskSlot resolutionsPoll_;

    bool canPlayAudio_ = false;
    bool audioOn_ = false;
    bool audioWanted_ = false;

    int reconnectAttempt_ = 0;
    bool reconnectGaveUp_ = false;
    // On the services' clock; set while a reconnection cycle runs.
    std::optional<std::chrono::milliseconds> reconnectBegan_;
    TaskSlot reconnectTask_;
    bool closedByUser_ = false;

    // Shared with the receiver's decode callback, which shows each picture.
    std::shared_ptr<kit::FrameSink> sink_;
    // Shared with the bridges, which hand it the frames.
    std::shared_ptr<kit::RemoteReceiver> receiver_;
    std::unique_ptr<kit::ClipboardSync> clipboard_;

    std::shared_ptr<bindings::ViewerProtocol> viewer_;
    std::shared_ptr<ViewerEvents> bridge_;
    std::shared_ptr<services::RemoteAPI> api_;
    // The grant held from the opening that obtained it to the next teardown.
    std::optional<Grant> grant_;
    std::optional<services::DeviceIdentity> anonymous_;
    std::unique_ptr<ClockTimer> heartbeat_;
    std::chrono::milliseconds heartbeatInterval_{0};
    std::unique_ptr<ClockTimer> statsTimer_;
    std::optional<StartArgs> startArgs_;
    // Moves on at every opening and teardown: an opening that finds it moved
    // was overtaken, and what it obtained is given back.
    std::uint64_t openingGeneration_ = 0;
};

}  // namespace ov::app
