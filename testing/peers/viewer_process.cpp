/*
 * Drives an engine viewer in a forked child by text commands, and turns the lines it sends back
 * into reports the parent can wait for. In the child, `serve` reads the commands while the
 * reporter writes viewer events to the same channel from engine threads. In the parent, one reader
 * thread does all the receiving: it hands frames straight to the callback and queues other reports
 * under `mutex_`, where `wait_for` and `take_reports` pick them by first word. Connecting takes a
 * command, the viewer's key in answer, then the grant made for that key.
 */
#include "testing/peers/viewer_process.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "client/viewer/viewer.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t key_bytes = 32;
constexpr const char* session_id = "session-peer";
// The key is the viewer process's first report: it follows that process's
// own set-up (a glass viewer starts an X server and shows a window first),
// which a busy machine may take long over.
constexpr auto first_report_limit = 60s;

// Two digits make one byte, the high one first: "1f" gives 31. The length check keeps each
// `substr` below inside the text.
std::array<std::uint8_t, key_bytes> key_from_hex(const std::string& text) {
    if (text.size() != 2 * key_bytes) throw std::runtime_error("a key is 64 hex digits");
    std::array<std::uint8_t, key_bytes> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    }
    return key;
}

// Splits off the first word of `line`.
std::string next_word(std::string& line) {
    // "send_file /tmp/a b" gives "send_file" and leaves "/tmp/a b", so a last argument may hold
    // spaces. Without a space the whole line is the word and `line` becomes empty.
    const auto space = line.find(' ');
    std::string word = line.substr(0, space);
    line = space == std::string::npos ? std::string() : line.substr(space + 1);
    return word;
}

}  // namespace

namespace detail {

// The viewer's delegate in its process: what the parent waits for goes to
// it as one line each.
class Reporter final : public client::ViewerDelegate {
public:
    explicit Reporter(Channel& channel) : channel_(channel) {}

    void take_frames(std::function<void(proto::VideoFrame)> frames) {
        // Waits for a frame call that is running, so `frames` must not call this itself: the mutex
        // is not recursive.
        std::lock_guard lock(frames_mutex_);
        frames_ = std::move(frames);
    }

    void on_connected(bool direct, const std::string&) override {
        report("connected " + std::to_string(direct));
    }
    void on_frame(proto::VideoFrame frame) override {
        {
            // Released before the report below, so a channel slow to take a line does not hold up
            // `take_frames`.
            std::lock_guard lock(frames_mutex_);
            if (frames_) {
                frames_(std::move(frame));
                return;
            }
        }
        // Read before `report` waits for its lock, so that time queueing for the channel does not
        // count as arrival time.
        const auto now = Clock::now().time_since_epoch();
        report("frame " + std::to_string(frame.sequence) + " " +
               std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    }
    void on_closed(const std::string& reason) override { report("closed " + reason); }
    void on_files_finished(std::uint32_t, std::uint32_t, const std::optional<std::string>& error) override {
        // Success leaves nothing after the space, which `wait_for` gives back as an empty string.
        report("files_finished " + error.value_or(""));
    }
    void on_download_finished(std::uint32_t, std::uint32_t, const std::string&,
                              const std::optional<std::string>& error) override {
        report("download_finished " + error.value_or(""));
    }
    void on_status(const std::string&) override {}
    void on_rtt(double) override {}
    void on_displays(const std::vector<proto::DisplayInfo>&, std::uint32_t) override {}
    void on_control_allowed(bool) override {}
    void on_clipboard(const std::string&) override {}
    void on_files_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t,
                           std::uint64_t) override {}
    void on_dir_listing(std::uint32_t, const std::string&, const std::vector<proto::RemoteEntry>&,
                        const std::optional<std::string>&) override {}
    void on_download_progress(const std::string&, std::uint32_t, std::uint32_t, std::uint64_t,
                              std::uint64_t) override {}
    void on_audio(bool, const std::optional<std::string>&) override {}

    // Delegate calls come from the engine's threads: one line at a time. A
    // report after the parent has shut the channel (the session closing as
    // the process ends) has no one to go to; the engine ends the process
    // when a delegate call throws, so it is dropped.
    void report(const std::string& line) {
        std::lock_guard lock(mutex_);
        try {
            channel_.send(line);
        } catch (const std::system_error&) {
        }
    }

private:
    std::mutex mutex_;
    Channel& channel_;
    std::mutex frames_mutex_;  // held while frames_ runs: once replaced, the old one is done
    std::function<void(proto::VideoFrame)> frames_;
};

}  // namespace detail

ViewerChild::ViewerChild(Channel& channel)
    : channel_(channel),
      reporter_(std::make_shared<detail::Reporter>(channel)),
      viewer_(client::Viewer::create(reporter_)) {}

ViewerChild::~ViewerChild() {
    // `reporter_` is still held during the sleep below, so events that come late find their
    // delegate alive.
    viewer_.reset();
    // Lets the closing tasks finish before the process exits.
    std::this_thread::sleep_for(250ms);
}

void ViewerChild::report(const std::string& line) {
    reporter_->report(line);
}

void ViewerChild::take_frames(std::function<void(proto::VideoFrame)> frames) {
    reporter_->take_frames(std::move(frames));
}

void ViewerChild::request_keyframe() {
    viewer_->request_keyframe();
}

void ViewerChild::flood(bool pointer_moves, std::size_t count, double per_second) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        if (per_second > 0) {
            // Due times count from the start and not from the message before, so one late message
            // does not delay the rest: at 200 a second, message 50 is due after 250 ms.
            const std::chrono::duration<double> due(static_cast<double>(i) / per_second);
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(due));
        }
        if (pointer_moves) {
            // Runs from 0 to 0.999 and starts again, so message 1500 is at 0.5. It never reaches
            // 1, which keeps the closing move to (1, 1) distinct.
            const float x = static_cast<float>(i % 1000) / 1000.0F;
            viewer_->send_input(proto::input::MouseMove{x, 0.5F});
        } else {
            viewer_->request_keyframe();
        }
    }
    // A full queue of 512 drains within a second even at 2 ms a message.
    std::this_thread::sleep_for(1s);
    viewer_->send_input(proto::input::MouseMove{1.0F, 1.0F});
}

// Carries out the parent's commands until the parent closes the channel.
int ViewerChild::serve() {
    for (;;) {
        std::string command;
        // Only this receive may fail quietly. An error further down, even the channel ending while
        // `connect` waits for its grant, leaves `serve` as an exception instead of status 0.
        try {
            command = channel_.receive();
        } catch (const std::runtime_error&) {
            break;  // the parent is done
        }
        const std::string verb = next_word(command);
        if (verb == "connect") {
            // connect <relayed> <server address> <server port> <server fingerprint>, answered
            // with the viewer's session key; "<grant> <host key>" for it comes next.
            viewer_->set_force_relay(next_word(command) == "1");
            report("key " + proto::to_hex(viewer_->new_session_key()));
            // Read here and not by the loop, so the parent must send nothing else between the key
            // and the grant: it would be taken for the grant.
            std::string granted = channel_.receive();
            const std::string grant = next_word(granted);
            const auto host_key = key_from_hex(granted);
            client::ServerInfo server;
            server.host = next_word(command);
            server.port = static_cast<std::uint16_t>(std::stoul(next_word(command)));
            server.cert_sha256 = next_word(command);
            if (!viewer_->connect(server, grant, host_key).ok()) throw std::runtime_error("connect refused");
        } else if (verb == "close") {
            viewer_->close();
            report("ended");
        } else if (verb == "send_file") {
            // All that is left of the line is the path, spaces included.
            if (!viewer_->send_files({command}).ok()) throw std::runtime_error("send_files refused");
        } else if (verb == "download") {
            const std::string folder = next_word(command);
            // Gives the host at least three seconds to allow browsing, then tries anyway; a
            // refusal throws.
            for (int i = 0; i < 3000 && !viewer_->can_browse(); ++i) std::this_thread::sleep_for(1ms);
            if (!viewer_->download({command}, folder).ok()) throw std::runtime_error("download refused");
        } else if (verb == "flood") {
            // flood <pointer|keyframe> <count> <per second>
            const bool pointer_moves = next_word(command) == "pointer";
            const std::size_t count = std::stoul(next_word(command));
            flood(pointer_moves, count, std::stod(command));
            report("flooded");
        } else {
            throw std::runtime_error("unknown command: " + verb);
        }
    }
    return 0;
}

// Members are built in the order of their declaration. The fork comes first, before this object
// has a thread, and `reader_` last, once the queue, its lock and `gone_` are there for it to use.
ViewerProcess::ViewerProcess(FrameArrival on_frame, ViewerMain main)
    : process_([main = std::move(main)](Channel& channel) {
          // Built after the fork, so the viewer exists in the child alone. It is destroyed when
          // this function returns, which is its last chance, as the child then leaves through
          // `_exit`.
          ViewerChild child(channel);
          return main ? main(child) : child.serve();
      }),
      on_frame_(std::move(on_frame)),
      reader_([this] { read_reports(); }) {}

ViewerProcess::~ViewerProcess() {
    try {
        process_.finish();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "viewer process: " << e.what();
    }
    // The shutdown in `finish` ends the reader's `receive`. The join is needed even when `finish`
    // has thrown, because destroying a thread that is still joinable ends the process.
    reader_.join();
}

void ViewerProcess::read_reports() {
    for (;;) {
        std::string line;
        try {
            line = process_.channel().receive();
        } catch (const std::exception&) {
            break;
        }
        const std::string kind = next_word(line);
        // Frames skip the queue, so `wait_for` and `take_reports` do not see them. The callback
        // runs without `mutex_`, but a slow one delays the reports behind it.
        if (kind == "frame") {
            const std::uint64_t sequence = std::stoull(next_word(line));
            const Clock::time_point arrived{std::chrono::nanoseconds(std::stoll(line))};
            if (on_frame_) on_frame_(sequence, arrived);
            continue;
        }
        std::lock_guard lock(mutex_);
        reports_.push_back(kind + " " + line);
        changed_.notify_all();
    }
    // Set after the last report is queued, so a waiter still finds what came before the end.
    std::lock_guard lock(mutex_);
    gone_ = true;
    changed_.notify_all();
}

// A stopped process cannot react to its channel ending, so call `resume` before this object is
// destroyed: the wait there has no time limit.
void ViewerProcess::pause() {
    if (::kill(process_.pid(), SIGSTOP) != 0)
        throw std::runtime_error("the viewer's process was not stopped");
}

void ViewerProcess::resume() {
    if (::kill(process_.pid(), SIGCONT) != 0) throw std::runtime_error("the viewer's process did not go on");
}

std::vector<std::string> ViewerProcess::take_reports(const std::string& kind) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    for (auto it = reports_.begin(); it != reports_.end();) {
        // A copy, because `next_word` cuts the kind off its argument and an entry of another kind
        // must stay whole in the queue.
        std::string rest = *it;
        if (next_word(rest) != kind) {
            ++it;
            continue;
        }
        taken.push_back(std::move(rest));
        it = reports_.erase(it);
    }
    return taken;
}

std::string ViewerProcess::wait_for(const std::string& kind, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Goes from the oldest: a "closed" queued before the wanted report throws, one queued
        // after it does not. It stays in the queue, so later waits that reach it throw as well.
        for (auto it = reports_.begin(); it != reports_.end(); ++it) {
            std::string rest = *it;
            const std::string reported = next_word(rest);
            if (reported == "closed") throw std::runtime_error("the session closed: " + rest);
            if (reported != kind) continue;
            reports_.erase(it);
            return rest;
        }
        if (gone_) throw std::runtime_error("the viewer's process has gone");
        // The limit starts again after each queued report, so it bounds the silence between
        // reports and not the whole wait.
        if (changed_.wait_for(lock, limit) == std::cv_status::timeout) {
            throw std::runtime_error("the viewer did not report " + kind + " in time");
        }
    }
}

void ViewerProcess::connect(LocalHost& host, bool relayed) {
    // `host` can be captured by reference because `begin_connect` calls this before it returns.
    begin_connect(host.server_info(), relayed, [&host](const proto::PublicKey& viewer_key) {
        return ViewerGrant{host.grant(session_id, viewer_key), host.identity.public_key};
    });
    wait_connected(relayed);
}

void ViewerProcess::begin_connect(const client::ServerInfo& server, bool relayed, const GrantFor& grant_for) {
    process_.channel().send("connect " + std::string(relayed ? "1" : "0") + " " + server.host + " " +
                            std::to_string(server.port) + " " + server.cert_sha256);
    // The grant is made for the viewer's key, so the exchange has to stop here until the child has
    // reported it.
    const ViewerGrant grant = grant_for(key_from_hex(wait_for("key", first_report_limit)));
    process_.channel().send(grant.token + " " + proto::to_hex(grant.host_key));
}

void ViewerProcess::wait_connected(bool relayed) {
    const std::string direct = wait_for("connected", 30s);
    // The child reports 1 for a direct path, the opposite sense of `relayed`: "1" with `relayed`
    // true, or "0" with it false, is the wrong path.
    if ((direct == "1") == relayed) throw std::runtime_error("the session took the other path");
}

void ViewerProcess::close() {
    process_.channel().send("close");
    // Waits for the child's own "ended", since `wait_for` turns a "closed" into an exception.
    wait_for("ended", 10s);
}

void ViewerProcess::send_file(const std::string& path) {
    process_.channel().send("send_file " + path);
}

void ViewerProcess::download(const std::string& name, const std::string& folder) {
    // The folder goes first because the child cuts it off at the first space: the folder must hold
    // none, while the name may.
    process_.channel().send("download " + folder + " " + name);
}

void ViewerProcess::flood(bool pointer_moves, std::size_t count, double per_second) {
    process_.channel().send("flood " + std::string(pointer_moves ? "pointer " : "keyframe ") +
                            std::to_string(count) + " " + std::to_string(per_second));
    // The answer comes after the sending and the child's second of draining: 100000 messages at
    // 200 a second take about 501 seconds.
    wait_for("flooded", std::chrono::seconds(600));
}

}  // namespace ov::testing
