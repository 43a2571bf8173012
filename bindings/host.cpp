/*
 * Implements Host as a thin owner of one engine reference, held in `pointer_`. The constructor
 * registers the delegate and creates the engine object, each method that acts on that object
 * clones the reference for its export to consume, and the destructor frees the original. Arguments
 * are lowered inside the lambda given to the operation wrapper and passed in the export's order,
 * with the status last. Only `start` declares CoreError; the other operations use the wrapper for
 * those that declare none.
 */
#include "bindings/host.hpp"

#include <tuple>

#include "bindings/delegate_converters.hpp"
#include "bindings/engine_api.hpp"
#include "bindings/operations.hpp"

namespace ov::bindings {
namespace {

OvClientHost* newEngineHost(std::shared_ptr<HostDelegate> delegate) {
    return operationDeclaringNoError("Host.init(delegate:)", [&](CallStatus* status) {
        // Lowering puts the delegate in the handle map, and the engine receives just the number.
        // The map's reference keeps the delegate alive until the engine frees that handle.
        return engine().fn_constructor_host_new(HostDelegateConverter::lower(std::move(delegate)), status);
    });
}

// A reference for a method export to consume.
OvClientHost* fresh(const Host& host) {
    return static_cast<OvClientHost*>(host.clonePointer());
}

}  // namespace

// The engine object is made before the delegated constructor runs, so if that step fails there is
// no Host and no destructor call.
Host::Host(std::shared_ptr<HostDelegate> delegate)
    : Host(UnsafeFromRawPointer{newEngineHost(std::move(delegate))}) {}

Host::~Host() {
    if (pointer_ == nullptr) return;
    // This gives back only the Host's own reference; the clones went to the exports that consumed
    // them.
    operationDeclaringNoError("Host.deinit", [&](CallStatus* status) {
        engine().fn_free_host(static_cast<OvClientHost*>(pointer_), status);
    });
}

void* Host::clonePointer() const {
    // A null must stop here, because the methods below get their engine reference through this
    // function.
    if (pointer_ == nullptr) fatalError("Host.clonePointer: this Host has no engine object");
    return operationDeclaringNoError("Host.clonePointer", [&](CallStatus* status) {
        return engine().fn_clone_host(static_cast<OvClientHost*>(pointer_), status);
    });
}

void Host::accept(std::string_view sessionId) {
    operationDeclaringNoError("Host.accept", [&](CallStatus* status) {
        // Braces fix the evaluation order: the clone is taken first, then the text is lowered.
        // `callExport` unpacks the tuple and appends the status.
        callExport(engine().fn_method_host_accept,
                   std::tuple{fresh(*this), StringConverter::lower(sessionId)}, status);
    });
}

void Host::disconnectViewer(std::string_view reason) {
    operationDeclaringNoError("Host.disconnectViewer", [&](CallStatus* status) {
        callExport(engine().fn_method_host_disconnect_viewer,
                   std::tuple{fresh(*this), StringConverter::lower(reason)}, status);
    });
}

bool Host::hasViewer() {
    return operationDeclaringNoError(
        "Host.hasViewer",
        [&](CallStatus* status) { return engine().fn_method_host_has_viewer(fresh(*this), status); },
        liftBool);
}

void Host::pushAudio(std::span<const float> samples, std::uint32_t sampleRate, std::uint32_t channels) {
    operationDeclaringNoError("Host.pushAudio", [&](CallStatus* status) {
        callExport(engine().fn_method_host_push_audio,
                   std::tuple{fresh(*this), FloatSequenceConverter::lower(samples), sampleRate, channels},
                   status);
    });
}

void Host::reject(std::string_view sessionId, std::string_view reason) {
    operationDeclaringNoError("Host.reject", [&](CallStatus* status) {
        callExport(
            engine().fn_method_host_reject,
            std::tuple{fresh(*this), StringConverter::lower(sessionId), StringConverter::lower(reason)},
            status);
    });
}

void Host::sendClipboard(std::string_view text) {
    operationDeclaringNoError("Host.sendClipboard", [&](CallStatus* status) {
        callExport(engine().fn_method_host_send_clipboard,
                   std::tuple{fresh(*this), StringConverter::lower(text)}, status);
    });
}

bool Host::sendFrame(const VideoFrame& frame) {
    return operationDeclaringNoError(
        "Host.sendFrame",
        [&](CallStatus* status) {
            return callExport(engine().fn_method_host_send_frame,
                              std::tuple{fresh(*this), VideoFrameConverter::lower(frame)}, status);
        },
        liftBool);
}

void Host::setControlAllowed(bool allowed) {
    operationDeclaringNoError("Host.setControlAllowed", [&](CallStatus* status) {
        // A lowered bool is a plain integer that owns no buffer, so its order relative to the
        // clone does not matter.
        engine().fn_method_host_set_control_allowed(fresh(*this), BoolConverter::lower(allowed), status);
    });
}

void Host::setDisplays(const std::vector<DisplayInfo>& displays, std::uint32_t current) {
    operationDeclaringNoError("Host.setDisplays", [&](CallStatus* status) {
        callExport(engine().fn_method_host_set_displays,
                   std::tuple{fresh(*this), DisplayInfoSequenceConverter::lower(displays), current}, status);
    });
}

void Host::setResolutions(const std::vector<Resolution>& sizes) {
    operationDeclaringNoError("Host.setResolutions", [&](CallStatus* status) {
        callExport(engine().fn_method_host_set_resolutions,
                   std::tuple{fresh(*this), ResolutionSequenceConverter::lower(sizes)}, status);
    });
}

void Host::start(const ServerInfo& server, std::string_view deviceToken, const Bytes& identitySecret,
                 const std::vector<Bytes>& apiKeys, std::string_view issuer) {
    // An error the engine declares reaches the caller as CoreError here, instead of counting as a
    // broken contract. The six lowered arguments keep the export's order: clone, server, token,
    // secret, keys, issuer.
    operationDeclaringCoreError([&](CallStatus* status) {
        callExport(engine().fn_method_host_start,
                   std::tuple{fresh(*this), ServerInfoConverter::lower(server),
                              StringConverter::lower(deviceToken), DataConverter::lower(identitySecret),
                              DataSequenceConverter::lower(apiKeys), StringConverter::lower(issuer)},
                   status);
    });
}

void Host::stop() {
    // Stopping leaves `pointer_` in place, so the destructor still has its reference to free.
    operationDeclaringNoError(
        "Host.stop", [&](CallStatus* status) { engine().fn_method_host_stop(fresh(*this), status); });
}

}  // namespace ov::bindings
