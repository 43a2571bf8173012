#pragma once

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/clock.hpp"
#include "app/core/task_slot.hpp"
#include "app/host/alert_sound.hpp"
#include "app/host/answered_requests.hpp"
#include "app/host/file_revealer.hpp"
#include "app/host/host_event.hpp"
#include "app/host/host_panels.hpp"
#include "app/host/host_records.hpp"
#include "app/host/input_target.hpp"
#include "bindings/host.hpp"
#include "kit/capture/capture_records.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "kit/frames/video_codec.hpp"
#include "kit/pipeline/frame_encoder.hpp"
#include "kit/pipeline/pipeline_settings.hpp"
#include "services/keychain/device_identity.hpp"
#include "services/keychain/keychain.hpp"
#include "services/web/remote_api.hpp"

class QClipboard;

namespace ov::kit {
class DisplayWatch;
class LoopbackPipeline;
class SystemAudioCapturer;
}  // namespace ov::kit

namespace ov::app {

class HostEvents;
class InjectionQueue;

// Makes the engine host for one registration, reporting to `delegate`.
using HostFactory =
    std::function<std::shared_ptr<bindings::HostProtocol>(std::shared_ptr<bindings::HostDelegate> delegate)>;

// The engine's own host, through the bindings.
std::shared_ptr<bindings::HostProtocol> makeEngineHost(std::shared_ptr<bindings::HostDelegate> delegate);

// What the host service works with, given by its owner.
struct HostServiceParts {
    // Retries, time-outs, notices, the heartbeat and the permission poll.
    Clock& clock;
    // The user's settings, where the five host settings live.
    QSettings& settings;
    // Holds the end-to-end key pair of this computer's device.
    std::shared_ptr<services::Keychain> keychain;
    // The system clipboard kept in step with the viewer.
    QClipboard& clipboard;
    HostFactory makeHost = makeEngineHost;
    kit::EncoderFactory makeEncoder = kit::makeVideoEncoder;
    // Whether makeEncoder's encoders work in hardware; it decides the session's codec.
    bool hardwareEncoder = kit::VideoEncoder::hardwareAccelerated();
    // None: the panels are not installed yet and nothing is shown.
    std::shared_ptr<HostPanels> panels = nullptr;
    // None: the desktop's file manager and sound theme.
    std::shared_ptr<FileRevealer> revealer = nullptr;
    std::shared_ptr<AlertSound> sound = nullptr;
    // None: the X server's, on the main display.
    std::shared_ptr<InputTarget> input = nullptr;
    // Sent with the device-token request: "<version> (<build>)".
    QString appVersion = QStringLiteral("dev (0)");
};

// The application's controller of this computer's host role: it keeps the
// computer online under its remote ID, asks the user about incoming
// sessions, feeds the engine with the screen, the system audio and the
// injected input while a viewer is connected, and tells the user of files
// received and downloaded. Everything it shows is an observable property
// with a change signal that fires only on a real change; a write of a setting
// always runs the setting's handler. Main thread only.
class HostService : public QObject {
    Q_OBJECT
    Q_PROPERTY(ov::app::HostState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool hasScreenRecording READ hasScreenRecording NOTIFY hasScreenRecordingChanged)
    Q_PROPERTY(bool hasAccessibility READ hasAccessibility NOTIFY hasAccessibilityChanged)
    Q_PROPERTY(bool allowControl READ allowControl WRITE setAllowControl NOTIFY allowControlChanged)
    Q_PROPERTY(bool receiveFiles READ receiveFiles WRITE setReceiveFiles NOTIFY receiveFilesChanged)
    Q_PROPERTY(bool shareFiles READ shareFiles WRITE setShareFiles NOTIFY shareFilesChanged)
    Q_PROPERTY(bool allowAudio READ allowAudio WRITE setAllowAudio NOTIFY allowAudioChanged)
    Q_PROPERTY(bool sendingAudio READ sendingAudio NOTIFY sendingAudioChanged)
    Q_PROPERTY(qint64 bitrate READ bitrate WRITE setBitrate NOTIFY bitrateChanged)

public:
    using State = HostState;
    using Incoming = HostIncoming;
    using ReceivedFiles = app::ReceivedFiles;
    using DownloadedFiles = app::DownloadedFiles;
    using RefusedFile = app::RefusedFile;

    static constexpr std::chrono::milliseconds firstRetryDelay{3000};
    static constexpr std::chrono::milliseconds maxRetryDelay{60000};
    static constexpr std::chrono::milliseconds heartbeatInterval{60000};
    static constexpr std::chrono::milliseconds incomingTimeoutDelay{60000};
    static constexpr std::chrono::milliseconds noticeTimeoutDelay{20000};
    static constexpr std::chrono::milliseconds permissionPollInterval{2000};
    static constexpr std::chrono::milliseconds demoFocusDelay{2000};

    // Reads the settings and builds the pipeline, the injection queue and
    // the clipboard synchroniser. Starts nothing.
    explicit HostService(HostServiceParts parts, QObject* parent = nullptr);
    ~HostService() override;

    // True when "OV_SYNTHETIC_SCREEN" is set: capture then uses the synthetic
    // picture. Read once.
    static bool syntheticScreen();
    // The folder of received and downloaded files. Any thread.
    static QString filesFolder();

    const State& state() const { return state_; }
    const std::optional<QString>& remoteID() const { return remoteID_; }
    const std::optional<Incoming>& incoming() const { return incoming_; }
    // Why the user's answer to the pending request could not be given; empty
    // while there is none to tell.
    const QString& answerFailure() const { return answerFailure_; }
    const std::optional<QString>& securityCode() const { return securityCode_; }
    bool hasScreenRecording() const { return hasScreenRecording_; }
    bool hasAccessibility() const { return hasAccessibility_; }
    bool allowControl() const { return allowControl_; }
    bool receiveFiles() const { return receiveFiles_; }
    bool shareFiles() const { return shareFiles_; }
    bool allowAudio() const { return allowAudio_; }
    bool sendingAudio() const { return sendingAudio_; }
    const std::optional<ReceivedFiles>& received() const { return received_; }
    const std::optional<DownloadedFiles>& downloaded() const { return downloaded_; }
    const std::optional<RefusedFile>& refused() const { return refused_; }
    qint64 bitrate() const { return bitrate_; }
    // The engine host of the current registration; the sharing panel ends a
    // session with its disconnectViewer().
    const std::shared_ptr<bindings::HostProtocol>& core() const { return core_; }

    void setAllowControl(bool allow);
    void setReceiveFiles(bool receive);
    void setShareFiles(bool share);
    void setAllowAudio(bool allow);
    // The rate is taken as the nearest a host encodes at (kit::kHostRates).
    void setBitrate(qint64 bitsPerSecond);

    // Keeps the web client and this computer's device identity, shows the
    // identity's remote ID, connects in the background and starts the
    // heartbeat. Failures show in `state` and are retried.
    void start(std::shared_ptr<services::RemoteAPI> api, services::DeviceIdentity identity);
    // Drops the engine host (ending any session) and connects again; nothing before start().
    void reconnect();
    // Before start(): offline with why the program could not start, until
    // it starts; nothing once started.
    void showStartupFailure(const QString& reason);

    // Answer the request shown in the incoming panel.
    void accept();
    void reject();

    void refreshPermissions();
    void requestScreenRecording();
    void requestAccessibility();
    // What the user is told: this system keeps no privacy grants to repair.
    QString repairPermissions();
    // Starts a new instance of the program and quits this one; false (and
    // this one stays) when the new one could not be started.
    bool relaunch();

    // Asks the file manager to show the received files and ends their notice
    // once it did; the notice's time no longer runs while it is asked. When
    // nothing on this desktop showed them, the notice names the folder
    // instead and stays until it is closed or a newer batch replaces it. A
    // notice that changed meanwhile is left as it is.
    void revealReceived();
    // The received-files panel's close buttons: end one notice.
    void closeReceived();
    void closeDownloaded();
    void closeRefused();
    // Shows the received-files panel while a notice exists, hides it otherwise.
    void showFilesPanel();

    // Quitting, first step: releases the viewer's held input and ends a
    // connected viewer's session; its end is reported later, as any end.
    void endSessionForQuit();
    // Quitting, last step: no more retries or heartbeats, this side's part
    // of any session stopped and the engine host stopped and let go, and one
    // still starting stopped too.
    void stop();

    // Demo mode: online under `remoteID` and the scenes the "OV_DEMO_..."
    // variables ask for, without network, keychain or engine.
    void startDemo(const QString& remoteID);

signals:
    void stateChanged();
    void remoteIDChanged();
    void incomingChanged();
    void answerFailureChanged();
    void securityCodeChanged();
    void hasScreenRecordingChanged();
    void hasAccessibilityChanged();
    void allowControlChanged();
    void receiveFilesChanged();
    void shareFilesChanged();
    void allowAudioChanged();
    void sendingAudioChanged();
    void receivedChanged();
    void downloadedChanged();
    void refusedChanged();
    void bitrateChanged();
    void coreChanged();

private:
    friend class HostEvents;

    // Going online (host_service_online.cpp).
    void connect();
    QCoro::Task<> connectTask(std::shared_ptr<services::RemoteAPI> api, services::DeviceIdentity identity,
                              CancelToken token);
    void connectFailed(const QString& message);
    void scheduleRetry();
    void sendHeartbeat();
    QCoro::Task<> publishDisplays();
    // Keeps the display shown when it is still listed, else shows the first
    // one; moves input onto it and tells the engine the list and the one shown.
    void announceDisplays();
    // The entry of the display shown; none when it is not listed.
    std::optional<kit::DisplayInfo> shownDisplay() const;
    void applyBridgeSettings(HostEvents& bridge) const;
    // Every encoded frame goes to `host` from now on.
    void sendFramesTo(std::shared_ptr<bindings::HostProtocol> host);
    // The viewer's input lands on this display from now on.
    void injectInto(std::uint32_t displayID);
    void setCore(std::shared_ptr<bindings::HostProtocol> core);

    // The session (host_service_session.cpp).
    void handle(HostEvent event, const HostEvents* from);
    void apply(const host_event::Incoming& event);
    void apply(const host_event::Connected& event);
    void apply(const host_event::Clipboard& event);
    void apply(const host_event::FilesReceived& event);
    void apply(const host_event::FilesDownloaded& event);
    void apply(const host_event::FileRefusedForRoom& event);
    void apply(const host_event::SelectDisplay& event);
    void apply(const host_event::AudioSending& event);
    void apply(const host_event::Error& event);
    void apply(const host_event::Disconnected& event);
    void apply(const host_event::ServerLost& event);
    // The host's displays are now `displays`: the list is told again, and
    // the display shown, input and capture follow it.
    void followDisplays(std::vector<kit::DisplayInfo> displays);
    // Capture restarts when it does not take the display shown as it is now
    // (another display, the same at another size, or none); only while sharing.
    void captureShownDisplay();
    // The engine host is told `accept` for request `id` from `label`, which
    // names the session from then on.
    void acceptRequest(const QString& id, const QString& label);
    // The engine host is told `reject` for request `id`, with `reason`.
    void refuseRequest(const QString& id, const char* reason);
    // The pending request goes from the panel, and its time-out with it.
    void forgetIncoming();
    QString viewerLabel() const;
    // Ends this side's part of a session: panel, clipboard, audio, held input, capture.
    void stopSessionWork();
    // Lets the engine host go and stops it, ending this side of its session;
    // stops one still starting too.
    void dropEngineHost();
    // Stops the engine host whose start runs now, if any, and forgets it.
    void stopStartingHost();
    QCoro::Task<> startCapture();
    kit::PipelineSettings captureSettings() const;
    // The pipeline's blocking start and stop, on its own thread and in order.
    QCoro::Task<std::optional<QString>> startPipeline(kit::PipelineSettings settings);
    QCoro::Task<> restartCapture();
    QCoro::Task<> stopPipeline();
    // `run` reported a failure: capture of the session it ran for restarts
    // once, then the viewer is told. A run that no longer captures for the
    // session (the session ended, or capture restarted) changes nothing. A
    // captured display that went or changed its size is no failure: capture
    // follows the displays as they are now.
    void pipelineFailed(std::uint64_t run, const QString& description, bool displayChanged);
    void startAudioCapture();
    void stopAudioCapture();
    void setSendingAudio(bool sending);
    // The viewer's input is injected from the engine host of `inputFeed_`
    // while control is allowed, and from nowhere else.
    void letInputIn();
    // The current engine host is let go: whatever it still hands over, even
    // while it stops, is dropped, and what its viewer held is released after
    // the last input taken from it.
    void endEngineInput();

    void setState(State state);
    void setRemoteID(std::optional<QString> remoteID);
    void setIncoming(std::optional<Incoming> incoming);
    void setAnswerFailure(QString failure);
    void setSecurityCode(std::optional<QString> code);
    void setReceived(std::optional<ReceivedFiles> received);
    void setDownloaded(std::optional<DownloadedFiles> downloaded);
    void setRefused(std::optional<RefusedFile> refused);
    void setPermissions(bool screenRecording, bool accessibility);
    void startPermissionPoll();
    // Starts `slot`'s task: after the notice delay, `clear` and showFilesPanel().
    void startNoticeTimeout(TaskSlot& slot, void (HostService::*clear)());
    void clearReceived();
    void clearDownloaded();
    void clearRefused();

    Clock& clock_;
    QSettings& settings_;
    const std::shared_ptr<services::Keychain> keychain_;
    const HostFactory makeHost_;
    const std::shared_ptr<HostPanels> panels_;
    const std::shared_ptr<FileRevealer> revealer_;
    const std::shared_ptr<AlertSound> sound_;
    const QString appVersion_;
    const std::uint32_t mainDisplayID_;

    State state_;
    std::optional<QString> remoteID_;
    std::optional<Incoming> incoming_;
    QString answerFailure_;
    std::optional<QString> securityCode_;
    bool hasScreenRecording_ = false;
    bool hasAccessibility_ = false;
    bool allowControl_ = true;
    bool receiveFiles_ = true;
    bool shareFiles_ = true;
    bool allowAudio_ = true;
    bool sendingAudio_ = false;
    std::shared_ptr<kit::SystemAudioCapturer> audioCapturer_;
    std::optional<ReceivedFiles> received_;
    TaskSlot receivedTimeout_;
    TaskSlot revealTask_;
    std::optional<DownloadedFiles> downloaded_;
    TaskSlot downloadedTimeout_;
    std::optional<RefusedFile> refused_;
    TaskSlot refusedTimeout_;
    qint64 bitrate_ = 0;
    std::shared_ptr<services::RemoteAPI> api_;
    std::optional<services::DeviceIdentity> identity_;
    std::shared_ptr<bindings::HostProtocol> core_;
    // The engine host whose start runs now, off the main thread: letting the
    // engine host go stops this one too, which ends its start.
    std::shared_ptr<bindings::HostProtocol> starting_;
    std::shared_ptr<HostEvents> bridge_;
    const std::shared_ptr<kit::LoopbackPipeline> pipeline_;
    const bool hardwareEncoder_;
    const std::shared_ptr<InjectionQueue> injection_;
    // Numbers each engine host's bridge as a feed of input, from 1.
    std::uint64_t bridgeFeeds_ = 0;
    // The feed of the engine host that may serve a viewer; 0 while none may.
    std::uint64_t inputFeed_ = 0;
    kit::ClipboardSync clipboard_;
    std::vector<kit::DisplayInfo> displays_;
    // Counts the lists taken into displays_: a list read before another was
    // taken is stale.
    std::uint64_t displayLists_ = 0;
    std::uint32_t displayID_;
    // The display capture takes, as it was when capture started; none while
    // capture takes no listed display.
    std::optional<kit::DisplayInfo> capturedDisplay_;
    // Tells of changes of the displays from start() on; none with the synthetic screen.
    std::unique_ptr<kit::DisplayWatch> displayWatch_;
    std::unique_ptr<ClockTimer> heartbeat_;
    TaskSlot retryTask_;
    std::chrono::milliseconds retryDelay_ = firstRetryDelay;
    TaskSlot incomingTimeout_;
    std::unique_ptr<ClockTimer> permissionTimer_;
    TaskSlot demoFocus_;
    bool demo_ = false;
    // How the requester of the session accepted last is named.
    std::optional<QString> sessionLabel_;
    // Requests answered: the server bringing one again asks nothing.
    AnsweredRequests answered_;
    kit::VideoCodec sessionCodec_ = kit::VideoCodec::hevc;
    // Capture restarts after a pipeline error in the current session.
    int captureRestarts_ = 0;
    // Numbers each pipeline start asked for, from 1.
    std::uint64_t pipelineRuns_ = 0;
    // The run that captures for the current session; 0 while none does.
    std::uint64_t captureRun_ = 0;
    // The run the pipeline's thread last started: the one each error the
    // pipeline reports belongs to.
    const std::shared_ptr<std::atomic<std::uint64_t>> reportingRun_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    // Counts each start and end of a session: a capture restart goes on only
    // within the session it was asked in.
    std::uint64_t sessionNumber_ = 0;
    // Starts and stops of the pipeline, one at a time in the order asked.
    // Last: it waits for its work before anything that work uses goes.
    QThreadPool pipelineWork_;
};

}  // namespace ov::app
