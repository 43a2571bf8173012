/*
 * Stores delegate calls as a method name with type-erased arguments, so that a test can inspect
 * them or wait for them from another thread. The overrides all go through note(), which appends
 * under the mutex, wakes the waiters, and then runs the hook set for that method, if there is one.
 * The overrides that return a value record first and then return a public field. Those fields are
 * not covered by the mutex, so a test should set them before another thread can call the delegate.
 */
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/delegates.hpp"

// Delegates that record every call with its arguments, for tests.
namespace ov::bindings::testing {

struct DelegateCall {
    std::string method;
    // In parameter order, each stored as its own decayed type.
    std::vector<std::any> arguments;

    // T must be exactly the stored type, since std::any_cast converts nothing: a std::uint32_t
    // read as int throws std::bad_any_cast. An index past the last argument throws
    // std::out_of_range.
    template <class T>
    T argument(std::size_t index) const {
        return std::any_cast<T>(arguments.at(index));
    }
};

class CallRecorder {
public:
    // Arguments are taken by value so the record owns its copies and stays valid after the
    // delegate call returns.
    template <class... Arguments>
    void note(std::string method, Arguments... arguments) {
        // Copied out under the lock and run after it is released. The mutex is not recursive, so a
        // hook that called calls(), waitFor() or onCall() on this recorder would deadlock if it
        // ran inside the locked block.
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            // `method` is copied, not moved, because the hook lookup on the next line still needs
            // it.
            calls_.push_back({method, {std::any(std::move(arguments))...}});
            if (const auto found = hooks_.find(method); found != hooks_.end()) hook = found->second;
        }
        // Waiters are woken before the hook runs, so waitFor() can return while the hook is still
        // running or has not yet begun.
        changed_.notify_all();
        if (hook) hook();
    }

    // Returns a snapshot, so the caller can go through it without the lock while other threads
    // keep recording.
    std::vector<DelegateCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // The first call of `method`, waiting up to ten seconds for it; none if it never came.
    std::optional<DelegateCall> waitFor(std::string_view method) const {
        std::unique_lock lock(mutex_);
        std::optional<DelegateCall> found;
        // The condition is tested before the first wait, so a call recorded earlier is found at
        // once. It is tested again after each wake-up and at the timeout, which also handles
        // spurious wake-ups.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            // Scans from the oldest call each time, so a repeated method yields its first call
            // even if several are already there.
            for (const auto& call : calls_) {
                if (call.method == method) {
                    found = call;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Runs `hook` on the calling thread after each call of `method` is recorded.
    void onCall(std::string method, std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        // One hook is kept per method: a second one replaces the first, and an empty function
        // turns it off. Calls recorded earlier do not trigger it.
        hooks_[std::move(method)] = std::move(hook);
    }

private:
    // Mutable, like the condition variable, because the const readers lock and wait on them.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<DelegateCall> calls_;
    std::map<std::string, std::function<void()>, std::less<>> hooks_;
};

class RecordingHostDelegate : public HostDelegate, public CallRecorder {
public:
    // Returned by both canChangeResolution() and audioAllowed(), so one setting changes the two
    // together.
    bool answer = true;
    // Returned by both incomingFilesFolder() and sharedFilesRoot(); absent unless a test sets it.
    std::optional<std::string> folder;

    void onRegistered(std::string remoteId) override { note("onRegistered", remoteId); }
    void onIncoming(std::string sessionId, std::string userId, bool unattended) override {
        note("onIncoming", sessionId, userId, unattended);
    }
    void onViewerConnected(std::string sessionId, bool direct, std::string securityCode,
                           std::vector<VideoCodec> codecs) override {
        // The list is stored whole as one argument, so it is read back with
        // argument<std::vector<VideoCodec>>(3).
        note("onViewerConnected", sessionId, direct, securityCode, codecs);
    }
    void onViewerDisconnected(std::string sessionId, std::string reason) override {
        note("onViewerDisconnected", sessionId, reason);
    }
    void onKeyframeRequested() override { note("onKeyframeRequested"); }
    void onError(std::string message) override { note("onError", message); }
    void onDisconnected(std::string reason) override { note("onDisconnected", reason); }
    void onInput(InputEvent event) override { note("onInput", event); }
    void onClipboard(std::string text) override { note("onClipboard", text); }
    void onSelectDisplay(std::uint32_t displayId) override { note("onSelectDisplay", displayId); }
    bool canChangeResolution() override {
        note("canChangeResolution");
        return answer;
    }
    void onSetResolution(std::uint32_t width, std::uint32_t height) override {
        note("onSetResolution", width, height);
    }
    std::optional<std::string> incomingFilesFolder() override {
        note("incomingFilesFolder");
        return folder;
    }
    void onFilesReceived(std::string folderName, std::vector<std::string> names) override {
        note("onFilesReceived", folderName, names);
    }
    std::optional<std::string> sharedFilesRoot() override {
        note("sharedFilesRoot");
        return folder;
    }
    void onFilesDownloaded(std::vector<std::string> names) override { note("onFilesDownloaded", names); }
    bool audioAllowed() override {
        note("audioAllowed");
        return answer;
    }
    void onAudioSending(bool sending) override { note("onAudioSending", sending); }
};

class RecordingViewerDelegate : public ViewerDelegate, public CallRecorder {
public:
    void onStatus(std::string status) override { note("onStatus", status); }
    void onConnected(bool direct, std::string securityCode) override {
        note("onConnected", direct, securityCode);
    }
    void onFrame(VideoFrame frame) override { note("onFrame", frame); }
    void onRtt(double milliseconds) override { note("onRtt", milliseconds); }
    void onClosed(std::string reason) override { note("onClosed", reason); }
    void onDisplays(std::vector<DisplayInfo> displays, std::uint32_t current) override {
        note("onDisplays", displays, current);
    }
    void onControlAllowed(bool allowed) override { note("onControlAllowed", allowed); }
    void onClipboard(std::string text) override { note("onClipboard", text); }
    void onFilesProgress(std::string name, std::uint32_t index, std::uint32_t count, std::uint64_t sent,
                         std::uint64_t total) override {
        note("onFilesProgress", name, index, count, sent, total);
    }
    void onFilesFinished(std::uint32_t sent, std::uint32_t count, std::optional<std::string> error) override {
        // An optional is stored as an optional, even when empty, so it has to be read back as
        // std::optional<std::string>.
        note("onFilesFinished", sent, count, error);
    }
    void onDirListing(std::uint32_t req, std::string path, std::vector<RemoteEntry> entries,
                      std::optional<std::string> error) override {
        note("onDirListing", req, path, entries, error);
    }
    void onDownloadProgress(std::string name, std::uint32_t index, std::uint32_t count,
                            std::uint64_t received, std::uint64_t total) override {
        note("onDownloadProgress", name, index, count, received, total);
    }
    void onDownloadFinished(std::uint32_t received, std::uint32_t count, std::string folder,
                            std::optional<std::string> error) override {
        note("onDownloadFinished", received, count, folder, error);
    }
    void onAudio(bool on, std::optional<std::string> error) override { note("onAudio", on, error); }
};

}  // namespace ov::bindings::testing
