/*
 * Turns the host's callbacks into text lines that a test can compare or wait for. The callbacks
 * that report something build a line and pass it through `record` to one log, which `lines` and
 * both waits read. The others leave no trace, and those that ask a question answer no: no
 * resolution change, no folders, no audio. `during_registered` is read without a lock, so it has
 * to be set before the host can register.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/host/host_delegate.hpp"
#include "testing/engines/line_log.hpp"

namespace ov::client::testing {

// A HostDelegate that writes every report as one line ("incoming s-1 Ana
// attended", "error texto", ...) and lets a test wait for lines.
class RecordingDelegate final : public HostDelegate {
public:
    void on_registered(const std::string& remote_id) override {
        // An empty function would throw when called, hence the check. A test that sees the
        // "registered" line knows that the hook has returned.
        if (during_registered) during_registered();
        record("registered " + remote_id);
    }
    void on_incoming(const std::string& session_id, const std::string& user_id, bool unattended) override {
        record("incoming " + session_id + " " + user_id + (unattended ? " unattended" : " attended"));
    }
    // The unnamed arguments stay out of the line, so a test can match "viewer connected s-1" whole
    // without knowing them.
    void on_viewer_connected(const std::string& session_id, bool, const std::string&,
                             const std::vector<proto::VideoCodec>&) override {
        record("viewer connected " + session_id);
    }
    // The reason comes last because it may contain spaces; the session id before it stays easy to
    // match.
    void on_viewer_disconnected(const std::string& session_id, const std::string& reason) override {
        record("viewer disconnected " + session_id + " " + reason);
    }
    void on_keyframe_requested() override {}
    void on_error(const std::string& message) override { record("error " + message); }
    void on_disconnected(const std::string& reason) override { record("disconnected " + reason); }
    void on_input(const proto::InputEvent&) override {}
    void on_clipboard(const std::string&) override {}
    void on_select_display(std::uint32_t) override {}
    bool can_change_resolution() override { return false; }
    void on_set_resolution(std::uint32_t, std::uint32_t) override {}
    std::optional<std::string> incoming_files_folder() override { return std::nullopt; }
    void on_files_received(const std::string&, const std::vector<std::string>&) override {}
    std::optional<std::string> shared_files_root() override { return std::nullopt; }
    void on_files_downloaded(const std::vector<std::string>&) override {}
    bool audio_allowed() override { return false; }
    void on_audio_sending(bool) override {}

    // Returns a copy, which later reports do not change.
    std::vector<std::string> lines() const { return log_.lines(); }

    // Waits until at least `count` lines were recorded; true when they were.
    bool wait_for_lines(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        // At least, not exactly: several lines may arrive between two looks. The count runs from
        // the delegate's creation, not from the last wait.
        return log_.wait_until([&](const std::vector<std::string>& lines) { return lines.size() >= count; },
                               limit);
    }

    // Waits until `line` was recorded; true when it was.
    bool wait_for(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        // Compares whole lines, and one recorded before the call counts. Waiting for a text that
        // was already reported returns at once, so repeated waits need distinct texts.
        return log_.wait_until(
            [&](const std::vector<std::string>& lines) {
                return std::ranges::find(lines, line) != lines.end();
            },
            limit);
    }

    // Runs inside `on_registered`, before the line is recorded.
    std::function<void()> during_registered;

private:
    void record(std::string line) { log_.record(std::move(line)); }

    ov::testing::LineLog log_;
};

}  // namespace ov::client::testing
