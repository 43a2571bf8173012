/*
 * Turns each call on a Viewer into a call through the engine's function table. A call clones the
 * handle's reference for the engine function to consume, lowers its arguments into their crossing
 * forms, and lifts the result where that is not a plain integer. The handle's own reference stays
 * in pointer_ from construction until the destructor frees it. Calls that can throw CoreError run
 * under operationDeclaringCoreError; the rest run under operationDeclaringNoError, which is given
 * the operation's name.
 */
#include "bindings/viewer.hpp"

#include <tuple>

#include "bindings/delegate_converters.hpp"
#include "bindings/engine_api.hpp"
#include "bindings/operations.hpp"

namespace ov::bindings {
namespace {

// The pointer returned carries the one reference that the new Viewer adopts, so it must be wrapped
// exactly once.
OvClientViewer* newEngineViewer(std::shared_ptr<ViewerDelegate> delegate) {
    return operationDeclaringNoError("Viewer.init(delegate:)", [&](CallStatus* status) {
        return engine().fn_constructor_viewer_new(ViewerDelegateConverter::lower(std::move(delegate)),
                                                  status);
    });
}

// A reference for a method export to consume.
OvClientViewer* fresh(const Viewer& viewer) {
    // Passing pointer_ itself would let the export consume the reference that the destructor frees
    // later.
    return static_cast<OvClientViewer*>(viewer.clonePointer());
}

}  // namespace

// The engine object is created before the adopting constructor runs, so if creation throws, no
// Viewer exists and no destructor runs.
Viewer::Viewer(std::shared_ptr<ViewerDelegate> delegate)
    : Viewer(UnsafeFromRawPointer{newEngineViewer(std::move(delegate))}) {}

Viewer::~Viewer() {
    // A Viewer built from NoPointer owns no reference, so there is nothing to hand back.
    if (pointer_ == nullptr) return;
    operationDeclaringNoError("Viewer.deinit", [&](CallStatus* status) {
        engine().fn_free_viewer(static_cast<OvClientViewer*>(pointer_), status);
    });
}

// Adds a reference that belongs to the caller, who must pass it to an export that consumes it or
// free it. Method calls get here through fresh, so a Viewer without an engine object can be
// created and destroyed but not used.
void* Viewer::clonePointer() const {
    if (pointer_ == nullptr) fatalError("Viewer.clonePointer: this Viewer has no engine object");
    return operationDeclaringNoError("Viewer.clonePointer", [&](CallStatus* status) {
        return engine().fn_clone_viewer(static_cast<OvClientViewer*>(pointer_), status);
    });
}

std::uint32_t Viewer::audioPacketsReceived() {
    return operationDeclaringNoError("Viewer.audioPacketsReceived", [&](CallStatus* status) {
        return engine().fn_method_viewer_audio_packets_received(fresh(*this), status);
    });
}

std::uint32_t Viewer::browse(std::string_view path) {
    return operationDeclaringNoError("Viewer.browse", [&](CallStatus* status) {
        // Braces evaluate the tuple's elements from left to right, so the clone, with its null
        // check, comes before the path is lowered into a buffer. The arguments of an ordinary call
        // have no such fixed order. The other calls that pass buffers follow the same pattern.
        return callExport(engine().fn_method_viewer_browse,
                          std::tuple{fresh(*this), StringConverter::lower(path)}, status);
    });
}

std::optional<std::string> Viewer::browseRootName() {
    // The reply is an encoded optional: a single 0 byte means no name, while 1 followed by a text
    // of length 0 is a name that is present but empty.
    return operationDeclaringNoError(
        "Viewer.browseRootName",
        [&](CallStatus* status) { return engine().fn_method_viewer_browse_root_name(fresh(*this), status); },
        liftWith<OptionalStringConverter>);
}

bool Viewer::canBrowse() {
    return operationDeclaringNoError(
        "Viewer.canBrowse",
        [&](CallStatus* status) { return engine().fn_method_viewer_can_browse(fresh(*this), status); },
        liftBool);
}

bool Viewer::canPlayAudio() {
    return operationDeclaringNoError(
        "Viewer.canPlayAudio",
        [&](CallStatus* status) { return engine().fn_method_viewer_can_play_audio(fresh(*this), status); },
        liftBool);
}

bool Viewer::canSetResolution() {
    return operationDeclaringNoError(
        "Viewer.canSetResolution",
        [&](CallStatus* status) {
            return engine().fn_method_viewer_can_set_resolution(fresh(*this), status);
        },
        liftBool);
}

// Takes no request id or path, so a caller cannot pick out one download here.
void Viewer::cancelDownload() {
    operationDeclaringNoError("Viewer.cancelDownload", [&](CallStatus* status) {
        engine().fn_method_viewer_cancel_download(fresh(*this), status);
    });
}

void Viewer::cancelFiles() {
    operationDeclaringNoError("Viewer.cancelFiles", [&](CallStatus* status) {
        engine().fn_method_viewer_cancel_files(fresh(*this), status);
    });
}

// Leaves pointer_ set: the reference is still held until destruction, and later calls on this
// handle still reach the engine.
void Viewer::close() {
    operationDeclaringNoError(
        "Viewer.close", [&](CallStatus* status) { engine().fn_method_viewer_close(fresh(*this), status); });
}

void Viewer::connect(const ServerInfo& server, std::string_view sessionToken, const Bytes& hostKey) {
    operationDeclaringCoreError([&](CallStatus* status) {
        // The token crosses as bare text bytes, but the host key keeps its length prefix even as a
        // whole buffer, because DataConverter has just one form. Swapping the two converters would
        // still compile for the key's bytes or the token's buffer type, yet change what the engine
        // reads.
        callExport(engine().fn_method_viewer_connect,
                   std::tuple{fresh(*this), ServerInfoConverter::lower(server),
                              StringConverter::lower(sessionToken), DataConverter::lower(hostKey)},
                   status);
    });
}

bool Viewer::connectionLost() {
    return operationDeclaringNoError(
        "Viewer.connectionLost",
        [&](CallStatus* status) { return engine().fn_method_viewer_connection_lost(fresh(*this), status); },
        liftBool);
}

void Viewer::download(const std::vector<std::string>& paths, std::string_view folder) {
    operationDeclaringCoreError([&](CallStatus* status) {
        // The list crosses as a count and then length-prefixed texts, so {"a", "b"} is the count 2
        // followed by two texts of length 1. An empty list is still a buffer, holding the count 0.
        callExport(
            engine().fn_method_viewer_download,
            std::tuple{fresh(*this), StringSequenceConverter::lower(paths), StringConverter::lower(folder)},
            status);
    });
}

Bytes Viewer::newSessionKey() {
    // The reply is a length followed by that many bytes; DataConverter treats anything left after
    // them as incompleteData.
    return operationDeclaringNoError(
        "Viewer.newSessionKey",
        [&](CallStatus* status) { return engine().fn_method_viewer_new_session_key(fresh(*this), status); },
        liftWith<DataConverter>);
}

std::vector<Resolution> Viewer::remoteResolutions() {
    return operationDeclaringNoError(
        "Viewer.remoteResolutions",
        [&](CallStatus* status) {
            return engine().fn_method_viewer_remote_resolutions(fresh(*this), status);
        },
        liftWith<ResolutionSequenceConverter>);
}

void Viewer::requestKeyframe() {
    operationDeclaringNoError("Viewer.requestKeyframe", [&](CallStatus* status) {
        engine().fn_method_viewer_request_keyframe(fresh(*this), status);
    });
}

void Viewer::selectDisplay(std::uint32_t displayId) {
    operationDeclaringNoError("Viewer.selectDisplay", [&](CallStatus* status) {
        // A plain integer needs no lowering and owns no buffer, so the export is called directly
        // rather than through callExport.
        engine().fn_method_viewer_select_display(fresh(*this), displayId, status);
    });
}

// Ill-formed UTF-8 is replaced on the way, so the engine may receive a text that differs from the
// argument.
void Viewer::sendClipboard(std::string_view text) {
    operationDeclaringNoError("Viewer.sendClipboard", [&](CallStatus* status) {
        callExport(engine().fn_method_viewer_send_clipboard,
                   std::tuple{fresh(*this), StringConverter::lower(text)}, status);
    });
}

void Viewer::sendFiles(const std::vector<std::string>& paths) {
    operationDeclaringCoreError([&](CallStatus* status) {
        callExport(engine().fn_method_viewer_send_files,
                   std::tuple{fresh(*this), StringSequenceConverter::lower(paths)}, status);
    });
}

// Coordinates are passed on as given; this method does not clamp them to 0..1.
void Viewer::sendInput(const InputEvent& event) {
    operationDeclaringNoError("Viewer.sendInput", [&](CallStatus* status) {
        callExport(engine().fn_method_viewer_send_input,
                   std::tuple{fresh(*this), InputEventConverter::lower(event)}, status);
    });
}

void Viewer::setAudio(bool on) {
    operationDeclaringNoError("Viewer.setAudio", [&](CallStatus* status) {
        // Lowering yields exactly 1 or 0 as a signed byte, the form in which a Bool crosses
        // outside a buffer.
        engine().fn_method_viewer_set_audio(fresh(*this), BoolConverter::lower(on), status);
    });
}

void Viewer::setForceRelay(bool force) {
    operationDeclaringNoError("Viewer.setForceRelay", [&](CallStatus* status) {
        engine().fn_method_viewer_set_force_relay(fresh(*this), BoolConverter::lower(force), status);
    });
}

// Does not consult canSetResolution and returns nothing, so a caller that needs to know whether a
// change is possible must ask separately.
void Viewer::setResolution(std::uint32_t width, std::uint32_t height) {
    operationDeclaringNoError("Viewer.setResolution", [&](CallStatus* status) {
        engine().fn_method_viewer_set_resolution(fresh(*this), width, height, status);
    });
}

// The list is neither sorted nor stripped of duplicates before it is lowered.
void Viewer::setSupportedCodecs(const std::vector<VideoCodec>& codecs) {
    operationDeclaringNoError("Viewer.setSupportedCodecs", [&](CallStatus* status) {
        callExport(engine().fn_method_viewer_set_supported_codecs,
                   std::tuple{fresh(*this), VideoCodecSequenceConverter::lower(codecs)}, status);
    });
}

}  // namespace ov::bindings
