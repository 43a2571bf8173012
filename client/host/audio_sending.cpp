#include "client/host/audio_sending.hpp"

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

}  // namespace

proto::to_viewer::AudioState switch_audio(Shared& shared, std::string_view session_id, bool on,
                                          const QueueSender<proto::HostToViewer>& control) {
    if (!on) {
        shared.audio_out.stop(session_id);
        return {false, std::nullopt};
    }
    if (!call_delegate("audio_allowed", [&] { return shared.delegate->audio_allowed(); })) {
        return {false, std::string(audio_refused)};
    }
    Result<void> started = shared.audio_out.start(session_id, packet_sink(control));
    if (!started.ok()) return {false, started.error().text()};
    return {true, std::nullopt};
}

}  // namespace ov::client
