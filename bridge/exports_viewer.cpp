// The `Viewer` object: constructor, clone, free and methods. Every method
// consumes the handle reference it is given.
#include "bridge/callback_tables.hpp"
#include "bridge/export_frame.hpp"
#include "bridge/foreign_viewer_delegate.hpp"
#include "bridge/object_handles.hpp"

using namespace ov::bridge;
using ov::client::Viewer;

namespace {

// The viewer behind a handle reference taken over by a method.
class TakenViewer {
public:
    // Takes over the caller's reference for as long as this object lives. As a local it covers the
    // enclosing lambda; as a temporary it covers one full expression. In both cases the destructor
    // also runs when the call into the viewer throws.
    explicit TakenViewer(OvClientViewer* handle) : ref_(block_of(handle)) {}
    // ref_ leads to the shared_ptr inside the block, and get() to the viewer itself. The raw
    // pointer must not outlive this object, since the reference behind it may be the last one.
    Viewer* operator->() { return ref_->get(); }

private:
    TakenRef<std::shared_ptr<Viewer>> ref_;
};

}  // namespace

extern "C" {

OvClientViewer* ov_client_fn_constructor_viewer_new(uint64_t delegate, CallStatus* status) {
    return call(status, [&] {
        // From here on the engine owns the callback handle: should the
        // viewer not be made, dropping the proxy frees the handle.
        auto proxy = std::make_shared<ForeignViewerDelegate>(delegate);
        // The proxy is moved into the viewer, and the new block holds the shared_ptr that create
        // returns. The caller receives the block as its handle and has to give the reference back
        // through a method or the free function.
        return handle_of(new ViewerBlock(Viewer::create(std::move(proxy))));
    });
}

// Returns the same address it was given, with the block's count raised, whereas cloning a delegate
// handle makes a new cell. After one clone the caller holds two references under one pointer and
// must spend both, for example one on a method and one on the free function.
OvClientViewer* ov_client_fn_clone_viewer(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] {
        // Must come before block_of's result is used, because retain works on the block itself.
        require_handle(viewer);
        block_of(viewer)->retain();
        return viewer;
    });
}

void ov_client_fn_free_viewer(OvClientViewer* viewer, CallStatus* status) {
    call(status, [&] {
        require_handle(viewer);
        // Gives back one reference, the counterpart of the retain in the clone function. The
        // pointer may still be good for others who hold references, but this caller's share is
        // gone.
        block_of(viewer)->release();
    });
}

uint32_t ov_client_fn_method_viewer_audio_packets_received(OvClientViewer* viewer, CallStatus* status) {
    // The temporary holds the reference until the count has been read. Since the call spends it, a
    // caller that wants to go on using the viewer has to clone the handle before each method.
    return call(status, [&] { return TakenViewer(viewer)->audio_packets_received(); });
}

uint32_t ov_client_fn_method_viewer_browse(OvClientViewer* viewer, ByteBuffer path, CallStatus* status) {
    return call(status, [&] {
        // Wrapped ahead of the handle, so that the buffer has an owner before anything else is
        // attempted.
        const OwnedBuffer path_bytes(path);
        // Named so that the reference is held through both the text conversion and the browse
        // call; it is given back when the lambda ends, whether or not the conversion throws.
        TakenViewer self(viewer);
        return self->browse(text_arg(path_bytes));
    });
}

ByteBuffer ov_client_fn_method_viewer_browse_root_name(OvClientViewer* viewer, CallStatus* status) {
    // The name is lowered into the buffer before the temporary goes, so the result does not depend
    // on the viewer staying alive.
    return call(status, [&] { return lower(TakenViewer(viewer)->browse_root_name()); });
}

int8_t ov_client_fn_method_viewer_can_browse(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] { return bool_byte(TakenViewer(viewer)->can_browse()); });
}

int8_t ov_client_fn_method_viewer_can_play_audio(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] { return bool_byte(TakenViewer(viewer)->can_play_audio()); });
}

int8_t ov_client_fn_method_viewer_can_set_resolution(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] { return bool_byte(TakenViewer(viewer)->can_set_resolution()); });
}

void ov_client_fn_method_viewer_cancel_download(OvClientViewer* viewer, CallStatus* status) {
    call(status, [&] { TakenViewer(viewer)->cancel_download(); });
}

void ov_client_fn_method_viewer_cancel_files(OvClientViewer* viewer, CallStatus* status) {
    call(status, [&] { TakenViewer(viewer)->cancel_files(); });
}

void ov_client_fn_method_viewer_close(OvClientViewer* viewer, CallStatus* status) {
    // Closing and releasing are separate: this spends one reference after close() returns, and the
    // viewer object remains while other references exist.
    call(status, [&] { TakenViewer(viewer)->close(); });
}

void ov_client_fn_method_viewer_connect(OvClientViewer* viewer, ByteBuffer server, ByteBuffer session_token,
                                        ByteBuffer host_key, CallStatus* status) {
    // Here the lambda returns what connect returns, and call_declaring receives it together with
    // the status; the exported function itself returns nothing. The download and send_files
    // exports work the same way, so dropping the return would lose the outcome.
    call_declaring(status, [&] {
        const OwnedBuffer server_bytes(server), token_bytes(session_token), key_bytes(host_key);
        TakenViewer self(viewer);
        // Each argument is converted in its own statement, in the order server, token, key. The
        // first one that throws ends the call, and connect does not start with a partly converted
        // set.
        const auto server_info = lift_arg<ov::client::ServerInfo>("server", server_bytes);
        const auto token = text_arg(token_bytes);
        // Decoded as a byte list of whatever length arrives; no length is checked at this level.
        const auto key = lift_arg<std::vector<std::uint8_t>>("host_key", key_bytes);
        return self->connect(server_info, token, key);
    });
}

int8_t ov_client_fn_method_viewer_connection_lost(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] { return bool_byte(TakenViewer(viewer)->connection_lost()); });
}

void ov_client_fn_method_viewer_download(OvClientViewer* viewer, ByteBuffer paths, ByteBuffer folder,
                                         CallStatus* status) {
    call_declaring(status, [&] {
        const OwnedBuffer path_bytes(paths), folder_bytes(folder);
        TakenViewer self(viewer);
        // Converting the paths first fixes the order, paths before folder. The list is then moved
        // into download, so path_list must not be read after that call.
        auto path_list = lift_arg<std::vector<std::string>>("paths", path_bytes);
        return self->download(std::move(path_list), text_arg(folder_bytes));
    });
}

ByteBuffer ov_client_fn_method_viewer_new_session_key(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] {
        // The viewer reference is given back at the end of this statement, so key has to be a
        // value of its own and not a view into the viewer.
        const auto key = TakenViewer(viewer)->new_session_key();
        // Copied into a vector because that is the byte list form handed to lower, the same type
        // that connect lifts for its host key.
        return lower(std::vector<std::uint8_t>(key.begin(), key.end()));
    });
}

ByteBuffer ov_client_fn_method_viewer_remote_resolutions(OvClientViewer* viewer, CallStatus* status) {
    return call(status, [&] { return lower(TakenViewer(viewer)->remote_resolutions()); });
}

void ov_client_fn_method_viewer_request_keyframe(OvClientViewer* viewer, CallStatus* status) {
    call(status, [&] { TakenViewer(viewer)->request_keyframe(); });
}

void ov_client_fn_method_viewer_select_display(OvClientViewer* viewer, uint32_t display_id,
                                               CallStatus* status) {
    // The display id goes through unchanged, with no check here that such a display exists.
    call(status, [&] { TakenViewer(viewer)->select_display(display_id); });
}

void ov_client_fn_method_viewer_send_clipboard(OvClientViewer* viewer, ByteBuffer text, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer text_bytes(text);
        TakenViewer self(viewer);
        self->send_clipboard(text_arg(text_bytes));
    });
}

void ov_client_fn_method_viewer_send_files(OvClientViewer* viewer, ByteBuffer paths, CallStatus* status) {
    call_declaring(status, [&] {
        const OwnedBuffer path_bytes(paths);
        TakenViewer self(viewer);
        // self-> is evaluated before the list is lifted, and the reference is held until
        // send_files has returned its result to call_declaring.
        return self->send_files(lift_arg<std::vector<std::string>>("paths", path_bytes));
    });
}

void ov_client_fn_method_viewer_send_input(OvClientViewer* viewer, ByteBuffer event, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer event_bytes(event);
        TakenViewer self(viewer);
        self->send_input(lift_arg<ov::proto::InputEvent>("event", event_bytes));
    });
}

void ov_client_fn_method_viewer_set_audio(OvClientViewer* viewer, int8_t on, CallStatus* status) {
    call(status, [&] {
        TakenViewer self(viewer);
        // The flag is lifted after the reference is taken, so a rejected byte still spends the
        // handle and leaves the audio setting untouched.
        self->set_audio(lift_bool("on", on));
    });
}

void ov_client_fn_method_viewer_set_force_relay(OvClientViewer* viewer, int8_t force, CallStatus* status) {
    call(status, [&] {
        TakenViewer self(viewer);
        self->set_force_relay(lift_bool("force", force));
    });
}

void ov_client_fn_method_viewer_set_resolution(OvClientViewer* viewer, uint32_t width, uint32_t height,
                                               CallStatus* status) {
    // Neither number is checked here: a width or height of zero reaches the viewer as zero.
    call(status, [&] { TakenViewer(viewer)->set_resolution(width, height); });
}

void ov_client_fn_method_viewer_set_supported_codecs(OvClientViewer* viewer, ByteBuffer codecs,
                                                     CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer codec_bytes(codecs);
        TakenViewer self(viewer);
        // The whole list is decoded before the setter runs, so a decoding failure leaves the
        // viewer's earlier codecs in place.
        self->set_supported_codecs(lift_arg<std::vector<ov::proto::VideoCodec>>("codecs", codec_bytes));
    });
}
}
