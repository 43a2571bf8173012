#pragma once

#include <QAction>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "app/host/alert_sound.hpp"
#include "app/host/file_revealer.hpp"
#include "app/host/host_panels.hpp"
#include "app/host/input_target.hpp"
#include "bindings/host.hpp"
#include "kit/pipeline/frame_encoder.hpp"
#include "tests/support/memory_keychain.hpp"

// Stand-ins for what the host service is given, each recording what it was asked.
namespace ov::app::testing {

using ov::testing::MemoryKeychain;

class RecordingPanels final : public HostPanels {
public:
    void showIncoming() override { calls << QStringLiteral("showIncoming"); }
    void showSharing() override { calls << QStringLiteral("showSharing"); }
    void hideSharing() override { calls << QStringLiteral("hideSharing"); }
    void showReceivedFiles() override { calls << QStringLiteral("showReceivedFiles"); }
    void hideReceivedFiles() override { calls << QStringLiteral("hideReceivedFiles"); }
    void requestAttention() override { calls << QStringLiteral("requestAttention"); }
    void focusFirstVisible() override { calls << QStringLiteral("focusFirstVisible"); }

    QStringList calls;
};

class RecordingRevealer final : public FileRevealer {
public:
    QCoro::Task<bool> reveal(QStringList files) override {
        revealed << files;
        return answerOf(fileManager);
    }
    QCoro::Task<bool> openFolder(QString folder) override {
        opened << folder;
        return answerOf(fileManager);
    }

    QList<QStringList> revealed;
    QStringList opened;
    // Whether the desktop has something that shows files and folders.
    bool fileManager = true;
    // Whether the file manager answers only when `answer` is triggered.
    bool answersLater = false;
    QAction answer;
    // The answers given so far.
    int answers = 0;

private:
    QCoro::Task<bool> answerOf(bool shown) {
        if (answersLater) co_await qCoro(&answer, &QAction::triggered);
        ++answers;
        co_return shown;
    }
};

class CountingSound final : public AlertSound {
public:
    void play() override { ++plays; }
    int plays = 0;
};

// An input target that records what reaches it and the keys it holds. Its
// injection can be held, as a stalled X server would hold it, so that the
// viewer's input waits behind it.
class RecordingInput final : public InputTarget {
public:
    // One record injected, or (none) a release of everything held.
    using Entry = std::optional<kit::RemoteInput>;

    void inject(const kit::RemoteInput& input) override;
    void releaseAll() override;
    void setDisplayID(std::uint32_t) override {}

    std::vector<Entry> entries() const;
    std::set<std::uint16_t> heldKeys() const;
    // From now on each injection waits until letGo().
    void hold();
    void letGo();
    // Whether an injection is waiting in hold, within ten seconds.
    bool waitsInHold() const;
    // Whether a release has reached this target since `entry`, within ten seconds.
    bool releasedSince(std::size_t entry) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool holding_ = false;
    bool waiting_ = false;
    std::vector<Entry> entries_;
    std::set<std::uint16_t> held_;
};

// An engine host that answers at once and records every call as a line of
// text ("accept s1", "reject s1: reason"...). Its start may be told to fail
// or to wait until released. Calls come from several threads.
class FakeEngineHost final : public bindings::HostProtocol {
public:
    explicit FakeEngineHost(std::shared_ptr<bindings::HostDelegate> delegate)
        : delegate(std::move(delegate)) {}

    void accept(std::string_view sessionId) override;
    void disconnectViewer(std::string_view reason) override;
    bool hasViewer() override { return false; }
    void pushAudio(std::span<const float>, std::uint32_t, std::uint32_t) override {}
    void reject(std::string_view sessionId, std::string_view reason) override;
    void sendClipboard(std::string_view text) override;
    bool sendFrame(const bindings::VideoFrame&) override;
    void setControlAllowed(bool allowed) override;
    void setDisplays(const std::vector<bindings::DisplayInfo>& displays, std::uint32_t current) override;
    void setResolutions(const std::vector<bindings::Resolution>&) override {}
    void start(const bindings::ServerInfo& server, std::string_view deviceToken,
               const bindings::Bytes& secret, const std::vector<bindings::Bytes>& apiKeys,
               std::string_view issuer) override;
    void stop() override;

    std::vector<std::string> calls() const;
    bool called(const std::string& line) const;
    // Lets a start told to wait go on.
    void release();

    const std::shared_ptr<bindings::HostDelegate> delegate;
    // Set before start: it throws this, or waits for release().
    std::optional<bindings::CoreError> failure;
    bool waitForRelease = false;
    // While set, every frame is dropped and asks for a keyframe, as the
    // engine does when its queue is full.
    std::atomic<bool> dropsFrames{false};
    // Set before stop: what the engine still hands over while it stops.
    std::function<void()> whileStopping;

private:
    void note(std::string line);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    std::vector<std::string> calls_;
};

// Encoders that make no frames and record the settings of each run; the
// last one made can report an error as a failing encoder would, and their
// release can be held, as a stop that takes its time.
class RecordingEncoders {
public:
    RecordingEncoders();
    kit::EncoderFactory factory();
    std::vector<kit::EncoderSettings> made() const;
    // Encoders made and not yet released: capture runs while there is one.
    int running() const;
    // The last encoder made reports an error, once it has been given its
    // error callback (10 s at most).
    void failLast();
    // Until let go, the release of an encoder waits: a pipeline stop that
    // ends one stays under way.
    void holdReleases();
    void letReleasesGo();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ov::app::testing
