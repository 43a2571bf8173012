/*
 * Decides whether a viewer session may hear the host and words the answer. The request must come
 * from the attached session, not yet asked to end; then the application is asked, and sending
 * starts with a sink that feeds that session's control queue. A refusal or a failed start goes
 * back as the text of an "off" state.
 */
#include "client/host/audio_sending.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "client/host/delegate_call.hpp"

namespace ov::client {
namespace {

// Offers each packet to the session's control queue without waiting.
audio::AudioPacketSink packet_sink(QueueSender<proto::HostToViewer> control) {
    return [control = std::move(control)](audio::EncodedAudio packet) mutable {
        proto::HostToViewer message = proto::to_viewer::AudioPacket{packet.seq, std::move(packet.data)};
        return control.try_push(std::move(message)) == PushResult::pushed;
    };
}

// Whether `session_id` is the attached viewer's and still running.
bool session_is_current(Shared& shared, std::string_view session_id) {
    // The lock ends with this check, so the application's callback and the start or stop of sound
    // run without `viewer_mutex` held.
    std::lock_guard lock(shared.viewer_mutex);
    return shared.viewer && shared.viewer->session_id == session_id &&
           !shared.viewer->channel->end_requested();
}

}  // namespace

std::optional<proto::to_viewer::AudioState> switch_audio(Shared& shared, std::string_view session_id, bool on,
                                                         const QueueSender<proto::HostToViewer>& control) {
    if (!session_is_current(shared, session_id)) {
        // An "off" from a session already replaced still passes its own id, so it cannot silence
        // the session that now has the sound.
        if (!on) shared.audio_out.stop(session_id);
        return std::nullopt;
    }
    if (!on) {
        shared.audio_out.stop(session_id);
        return proto::to_viewer::AudioState{false, std::nullopt};
    }
    if (!call_delegate("audio_allowed", [&] { return shared.delegate->audio_allowed(); })) {
        return proto::to_viewer::AudioState{false, std::string(audio_refused)};
    }
    Result<void> started = shared.audio_out.start(session_id, packet_sink(control));
    if (!started.ok()) return proto::to_viewer::AudioState{false, started.error().text()};
    return proto::to_viewer::AudioState{true, std::nullopt};
}

}  // namespace ov::client
