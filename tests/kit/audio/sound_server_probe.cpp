/*
 * Plays a steady sine into a chosen PulseAudio sink from a background thread, and asks the sound
 * server which recording streams exist. The player opens its stream before starting the thread,
 * which writes blocks until it is told to stop or a write fails. The query shares nothing with the
 * player: it opens a connection of its own for each call and drives it on the calling thread until
 * the answer is in.
 */
#include "tests/kit/audio/sound_server_probe.hpp"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <memory>
#include <vector>

#include "tests/client/audio/tone.hpp"

namespace ov::kit::testing {

namespace {

constexpr std::uint32_t kRate = 48000;
// Ten milliseconds, 480 frames: the thread looks at the stop flag once per block.
constexpr std::size_t kBlockFrames = kRate / 100;

struct MainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextRelease {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

}  // namespace

TonePlayer::TonePlayer(const std::string& sink, double hz, double amplitude) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
    // A short buffer, so the tone plays as soon as it is written.
    pa_buffer_attr buffering{};
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    // 50 ms of stereo floats is 48000 x 0.05 x 8 = 19200 bytes; the fields set to -1 leave the
    // choice to the server.
    buffering.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(50'000, &spec));
    buffering.prebuf = static_cast<std::uint32_t>(-1);
    buffering.minreq = static_cast<std::uint32_t>(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "orvane-test", PA_STREAM_PLAYBACK, sink.c_str(), "tone", &spec, nullptr,
                            &buffering, &error);
    // Without a stream no thread is started, and the destructor copes with both being absent.
    if (stream_ == nullptr) {
        error_ = pa_strerror(error);
        return;
    }
    thread_ = std::thread([this, hz, amplitude] { run(hz, amplitude); });
}

TonePlayer::~TonePlayer() {
    // The order matters: the thread may still be writing to the stream, so it is joined before the
    // stream is freed.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (stream_ != nullptr) pa_simple_free(stream_);
}

void TonePlayer::run(double hz, double amplitude) {
    // Writes block while the server's buffer is full, which paces the loop; the growing offset (0,
    // 480, 960) carries the sine on from block to block.
    for (std::size_t block = 0; running_; ++block) {
        const std::vector<float> samples =
            client::audio::testing::sine(hz, amplitude, kBlockFrames, kRate, 2, block * kBlockFrames);
        int error = 0;
        if (pa_simple_write(stream_, samples.data(), samples.size() * sizeof(float), &error) < 0) return;
    }
}

// An empty list means that nothing is recording, while nullopt means that the server could not be
// asked.
std::optional<std::vector<std::string>> recordingStreamNames() {
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    // Declared after the loop so that it is released first, as the context uses the loop's API.
    std::unique_ptr<pa_context, ContextRelease> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "orvane-test-probe"));
    // Without autospawn, a probe never starts a server that was not running.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;
    while (pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()))) return std::nullopt;
        if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return std::nullopt;
    }

    std::vector<std::string> names;
    const auto listed = [](pa_context*, const pa_source_output_info* info, int, void* list) {
        // The list ends with a call whose info is null. A stream without a name is kept as an
        // empty string, so the count stays right.
        if (info != nullptr)
            static_cast<std::vector<std::string>*>(list)->emplace_back(info->name != nullptr ? info->name
                                                                                             : "");
    };
    std::unique_ptr<pa_operation, OperationUnref> listing(
        pa_context_get_source_output_info_list(context.get(), listed, &names));
    if (!listing) return std::nullopt;
    while (pa_operation_get_state(listing.get()) == PA_OPERATION_RUNNING) {
        if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return std::nullopt;
    }
    // An operation cancelled by a lost connection also stops running, and its partial list must
    // not pass for a full one.
    if (pa_operation_get_state(listing.get()) != PA_OPERATION_DONE) return std::nullopt;
    return names;
}

std::optional<int> recordingStreamCount() {
    const std::optional<std::vector<std::string>> names = recordingStreamNames();
    if (!names) return std::nullopt;
    return static_cast<int>(names->size());
}

}  // namespace ov::kit::testing
