/*
 * Runs playback on a detached thread and ties its life to an `Output` handle. `open` starts the
 * thread and waits on the shared link for its first report. Destroying or overwriting the handle
 * only requests a stop; the thread shares ownership of the link and the jitter buffer, so both
 * outlive the handle for as long as it needs them.
 */
#include "client/audio/output.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "client/audio/pulse_output.hpp"

namespace ov::client::audio {

namespace {

// Tells a waiting `open` that the thread ended without a report.
struct ReportOnExit {
    std::shared_ptr<OutputLink> link;
    // The link keeps only the first report, so this has no effect once playback has reported
    // success or its own failure.
    ~ReportOnExit() { link->report(Error("salida de sonido")); }
};

void output_thread(std::shared_ptr<OutputLink> link, std::shared_ptr<Jitter> jitter) {
    pthread_setname_np(pthread_self(), Output::thread_name);
    ReportOnExit guard{link};
    try {
        play_on_default_device(*link, std::move(jitter));
    } catch (const std::exception&) {
        // Reported as a thread that ended without a report.
    }
}

}  // namespace

Result<Output> Output::open(std::shared_ptr<Jitter> jitter, std::chrono::milliseconds limit) {
    // Fixed before the thread starts, so starting it counts towards the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto link = std::make_shared<OutputLink>();
    try {
        std::thread(output_thread, link, std::move(jitter)).detach();
    } catch (const std::system_error& e) {
        return Error(e.what());
    }
    auto outcome = link->wait_report(deadline);
    if (!outcome) {
        // The detached thread may still be opening the device; without this request it could go on
        // to play with no handle left to stop it.
        link->request_stop();
        return Error("salida de sonido", Error("el dispositivo no respondió a tiempo"));
    }
    if (!outcome->ok()) return std::move(*outcome).error();
    return Output(std::move(link));
}

Output& Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        if (link_) link_->request_stop();
        link_ = std::move(other.link_);
    }
    return *this;
}

Output::~Output() {
    // A moved-from `Output` has a null link and so does not stop the thread it gave away.
    if (link_) link_->request_stop();
}

}  // namespace ov::client::audio
