/*
 * Turns the viewer's callbacks into a list of events that a test can wait on and inspect. Each
 * callback packs its arguments into one `Event` and passes it to `add`, which appends it under the
 * mutex and wakes the waiting tests. Tests read through `events`, `of_kind` and `wait_for`, which
 * hand out copies, so callbacks may go on arriving on other threads meanwhile. Some callbacks
 * first run a hook the test has set, before their event is recorded.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/viewer/viewer_delegate.hpp"

namespace ov::client {

// One callback the engine made.
struct Event {
    std::string kind{};  // the callback's name without "on_"
    std::string text{};  // status, reason, code, clipboard text, path or error
    bool flag = false;   // direct, allowed or on
    double millis = 0;
    std::optional<proto::VideoFrame> frame{};
    std::vector<proto::DisplayInfo> displays{};
    // Which of these it holds depends on `kind`; a finished transfer puts the number of files done
    // here, not an index.
    std::uint32_t number = 0;  // current display, request id, file index, or files sent or received
    std::uint32_t count = 0;   // files in a batch
    std::uint64_t bytes = 0;   // bytes of a batch sent or received so far
    std::uint64_t total = 0;   // bytes of a whole batch
    std::optional<std::string> error{};
    std::vector<proto::RemoteEntry> entries{};
};

// Records every callback in order; tests wait for the ones they expect.
class RecordingDelegate : public ViewerDelegate {
public:
    // Runs inside `on_closed`, as the application's delegate asks the viewer there.
    std::function<void()> inside_on_closed;
    // Runs inside `on_files_progress`, on the engine's upload task.
    std::function<void(const Event&)> inside_files_progress;
    // Runs inside `on_download_progress`, on the engine's download task.
    std::function<void()> inside_download_progress;

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<Event> of_kind(const std::string& kind) const {
        std::vector<Event> found;
        // Moving out of the loop's events is harmless to the record, because `events()` returned a
        // copy that lives until the loop ends.
        for (Event& event : events()) {
            if (event.kind == kind) found.push_back(std::move(event));
        }
        return found;
    }

    // The `count`-th event of `kind` (from 1), once it came.
    std::optional<Event> wait_for(const std::string& kind,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10),
                                  std::size_t count = 1) const {
        std::unique_lock lock(mutex_);
        std::optional<Event> found;
        // The condition is tested before the first wait, so an event that came earlier is found at
        // once. Each wake counts again from the start: with connected, rtt, connected recorded, a
        // `count` of 2 for "connected" gives the third event.
        changed_.wait_for(lock, limit, [&] {
            std::size_t seen = 0;
            for (const Event& event : events_) {
                if (event.kind == kind && ++seen == count) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        // Still empty if the limit passed first; a `count` of 0 never matches either.
        return found;
    }

    void on_status(const std::string& status) override { add({.kind = "status", .text = status}); }
    void on_connected(bool direct, const std::string& code) override {
        add({.kind = "connected", .text = code, .flag = direct});
    }
    void on_frame(proto::VideoFrame frame) override { add({.kind = "frame", .frame = std::move(frame)}); }
    void on_rtt(double millis) override { add({.kind = "rtt", .millis = millis}); }
    void on_closed(const std::string& reason) override {
        // The hook runs before the event is recorded and without the mutex held, so it may query
        // this recorder, and a test that has seen "closed" knows the hook is done. The hook itself
        // is read without a lock: set it before the callback can come.
        if (inside_on_closed) inside_on_closed();
        add({.kind = "closed", .text = reason});
    }
    void on_displays(const std::vector<proto::DisplayInfo>& displays, std::uint32_t current) override {
        add({.kind = "displays", .displays = displays, .number = current});
    }
    void on_control_allowed(bool allowed) override { add({.kind = "control_allowed", .flag = allowed}); }
    void on_clipboard(const std::string& text) override { add({.kind = "clipboard", .text = text}); }
    void on_files_progress(const std::string& name, std::uint32_t index, std::uint32_t count,
                           std::uint64_t sent, std::uint64_t total) override {
        Event event{.kind = "files_progress", .text = name, .number = index, .count = count, .bytes = sent,
                    .total = total};
        // The hook gets the event before it is moved into the record, since afterwards its strings
        // could no longer be relied on.
        if (inside_files_progress) inside_files_progress(event);
        add(std::move(event));
    }
    void on_files_finished(std::uint32_t sent, std::uint32_t count,
                           const std::optional<std::string>& error) override {
        add({.kind = "files_finished", .number = sent, .count = count, .error = error});
    }
    void on_dir_listing(std::uint32_t request, const std::string& path,
                        const std::vector<proto::RemoteEntry>& entries,
                        const std::optional<std::string>& error) override {
        // The text joins path and error so that one comparison covers both: a listing of "uno"
        // without an error reads "uno|".
        add({.kind = "dir_listing",
             .text = path + "|" + error.value_or(""),
             .number = request,
             .error = error,
             .entries = entries});
    }
    void on_download_progress(const std::string& name, std::uint32_t index, std::uint32_t count,
                              std::uint64_t received, std::uint64_t total) override {
        if (inside_download_progress) inside_download_progress();
        add({.kind = "download_progress",
             .text = name,
             .number = index,
             .count = count,
             .bytes = received,
             .total = total});
    }
    void on_download_finished(std::uint32_t received, std::uint32_t count, const std::string& folder,
                              const std::optional<std::string>& error) override {
        add({.kind = "download_finished",
             .text = folder,
             .number = received,
             .count = count,
             .error = error});
    }
    void on_audio(bool on, const std::optional<std::string>& error) override {
        // An empty text can mean no error or an empty one, as `error` itself is not kept here.
        add({.kind = "audio", .text = error.value_or(""), .flag = on});
    }

private:
    void add(Event event) {
        {
            // The lock ends before the notification, so a woken test does not run straight into a
            // mutex still held here.
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        // Several threads may wait for different kinds; waking just one could pick a thread this
        // event does not concern.
        changed_.notify_all();
    }

    // Mutable because the const readers have to lock it too.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace ov::client
