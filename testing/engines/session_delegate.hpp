#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/host/host_delegate.hpp"
#include "proto/messages/debug.hpp"
#include "testing/engines/line_log.hpp"

namespace ov::testing {

// A HostDelegate for viewer sessions: each report becomes one line
// ("connected s-1 direct 012 345 codecs=1", "input {...}", ...), the
// answers it gives are settable, and `on_incoming` runs a hook (the test's
// accept).
class SessionDelegate final : public client::HostDelegate {
public:
    void on_registered(const std::string&) override {}
    void on_incoming(const std::string& session_id, const std::string&, bool) override {
        if (when_incoming) when_incoming(session_id);
    }
    void on_viewer_connected(const std::string& session_id, bool direct, const std::string& code,
                             const std::vector<proto::VideoCodec>& codecs) override {
        record("connected " + session_id + (direct ? " direct " : " relayed ") + code +
               " codecs=" + std::to_string(codecs.size()));
    }
    void on_viewer_disconnected(const std::string& session_id, const std::string& reason) override {
        record("disconnected " + session_id + " " + reason);
    }
    void on_keyframe_requested() override {
        ++keyframe_requests;
        std::function<void()> hook;
        {
            std::lock_guard lock(hook_mutex_);
            hook = when_keyframe_requested_;
        }
        if (hook) hook();
    }
    void on_error(const std::string& message) override { record("error " + message); }
    void on_disconnected(const std::string&) override {}
    void on_input(const proto::InputEvent& event) override {
        std::function<void(const proto::InputEvent&)> hook;
        {
            std::lock_guard lock(hook_mutex_);
            hook = when_input_;
        }
        if (hook) hook(event);
        record("input " + proto::debug_string(event));
    }
    void on_clipboard(const std::string& text) override { record("clipboard " + text); }
    void on_select_display(std::uint32_t id) override { record("display " + std::to_string(id)); }
    bool can_change_resolution() override { return resolution_allowed; }
    void on_set_resolution(std::uint32_t width, std::uint32_t height) override {
        record("resolution " + std::to_string(width) + "x" + std::to_string(height));
    }
    std::optional<std::string> incoming_files_folder() override { return files_folder; }
    void on_files_received(const std::string& folder, const std::vector<std::string>& names) override {
        std::string line = "received " + folder;
        for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? " " : ",") + names[i];
        record(std::move(line));
    }
    std::optional<std::string> shared_files_root() override { return shared_root; }
    void on_files_downloaded(const std::vector<std::string>& names) override {
        std::string line = "downloaded";
        for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? " " : ",") + names[i];
        record(std::move(line));
    }
    bool audio_allowed() override { return audio; }
    void on_audio_sending(bool sending) override {
        record(sending ? "audio sending on" : "audio sending off");
    }

    std::vector<std::string> lines() const { return log_.lines(); }

    // Waits until at least `count` lines were recorded; true when they were.
    bool wait_for_lines(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return log_.wait_until([&](const std::vector<std::string>& lines) { return lines.size() >= count; },
                               limit);
    }

    // Waits for a line starting with `prefix`; gives the whole line.
    std::optional<std::string> wait_for(const std::string& prefix,
                                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::optional<std::string> found;
        log_.wait_until(
            [&](const std::vector<std::string>& lines) {
                for (const auto& line : lines) {
                    if (line.starts_with(prefix)) found = line;
                }
                return found.has_value();
            },
            limit);
        return found;
    }

    // Runs on every key frame request, on the engine's thread; it may be
    // set while the engine runs.
    void set_when_keyframe_requested(std::function<void()> hook) {
        std::lock_guard lock(hook_mutex_);
        when_keyframe_requested_ = std::move(hook);
    }

    // Runs inside every `on_input`, on the engine's thread, before the line
    // is recorded; it may be set while the engine runs.
    void set_when_input(std::function<void(const proto::InputEvent&)> hook) {
        std::lock_guard lock(hook_mutex_);
        when_input_ = std::move(hook);
    }

    std::function<void(const std::string&)> when_incoming;
    std::atomic<int> keyframe_requests{0};
    std::atomic<bool> resolution_allowed{false};
    std::atomic<bool> audio{false};
    std::optional<std::string> files_folder;  // set before the session starts
    std::optional<std::string> shared_root;   // set before the session starts

private:
    void record(std::string line) { log_.record(std::move(line)); }

    std::mutex hook_mutex_;
    std::function<void()> when_keyframe_requested_;
    std::function<void(const proto::InputEvent&)> when_input_;

    LineLog log_;
};

}  // namespace ov::testing
