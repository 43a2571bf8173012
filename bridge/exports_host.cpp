// The `Host` object: constructor, clone, free and methods. Every method
// consumes the handle reference it is given.
#include "bridge/callback_tables.hpp"
#include "bridge/export_frame.hpp"
#include "bridge/foreign_host_delegate.hpp"
#include "bridge/object_handles.hpp"

using namespace ov::bridge;
using ov::client::Host;

extern "C" {

OvClientHost* ov_client_fn_constructor_host_new(uint64_t delegate, CallStatus* status) {
    return call(status, [&] {
        // From here on the engine owns the callback handle: should the host
        // not be made, dropping the proxy frees the handle.
        auto proxy = std::make_shared<ForeignHostDelegate>(delegate);
        // The block is held by a bare pointer: `retain` and `release` govern its life, not a smart
        // pointer.
        return handle_of(new HostBlock(std::move(proxy)));
    });
}

// Returns the same pointer with one more reference behind it. As a method call uses up the
// reference it is given, a caller that wants to keep the host must clone the handle before each
// call.
OvClientHost* ov_client_fn_clone_host(OvClientHost* host, CallStatus* status) {
    return call(status, [&] {
        // Should this check throw, the reference count is untouched and the caller gets a null
        // pointer with status 2.
        require_handle(host);
        block_of(host)->retain();
        return host;
    });
}

// Gives back one reference, the counterpart of one clone or of the constructor; it does not end
// the host for holders of other references.
void ov_client_fn_free_host(OvClientHost* host, CallStatus* status) {
    call(status, [&] {
        require_handle(host);
        block_of(host)->release();
    });
}

void ov_client_fn_method_host_accept(OvClientHost* host, ByteBuffer session_id, CallStatus* status) {
    call(status, [&] {
        // The buffer is taken over before the handle, here and in the methods below, so it is
        // already claimed if taking the reference fails. Locals are destroyed in reverse order, so
        // `self` goes before the buffer.
        const OwnedBuffer session_bytes(session_id);
        TakenRef<Host> self(block_of(host));
        self->accept(text_arg(session_bytes));
    });
}

void ov_client_fn_method_host_disconnect_viewer(OvClientHost* host, ByteBuffer reason, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer reason_bytes(reason);
        TakenRef<Host> self(block_of(host));
        // The reason is the buffer's bytes as they stand, with no count and no UTF-8 check at this
        // point.
        self->disconnect_viewer(text_arg(reason_bytes));
    });
}

int8_t ov_client_fn_method_host_has_viewer(OvClientHost* host, CallStatus* status) {
    return call(status, [&] {
        TakenRef<Host> self(block_of(host));
        // A failed call returns 0 as well, so "no viewer" and "failed" differ only in the status.
        return bool_byte(self->has_viewer());
    });
}

void ov_client_fn_method_host_push_audio(OvClientHost* host, ByteBuffer samples, uint32_t sample_rate,
                                         uint32_t channels, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer sample_bytes(samples);
        TakenRef<Host> self(block_of(host));
        // The samples are a counted list of big-endian f32 values, decoded one at a time: 480
        // samples take 4 + 480 * 4 = 1924 bytes.
        const auto lifted = lift_arg<std::vector<float>>("samples", sample_bytes);
        self->push_audio(lifted, sample_rate, channels);
    });
}

void ov_client_fn_method_host_reject(OvClientHost* host, ByteBuffer session_id, ByteBuffer reason,
                                     CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer session_bytes(session_id), reason_bytes(reason);
        TakenRef<Host> self(block_of(host));
        // The two arguments may be evaluated in either order, which does no harm because each
        // reads its own buffer.
        self->reject(text_arg(session_bytes), text_arg(reason_bytes));
    });
}

void ov_client_fn_method_host_send_clipboard(OvClientHost* host, ByteBuffer text, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer text_bytes(text);
        TakenRef<Host> self(block_of(host));
        self->send_clipboard(text_arg(text_bytes));
    });
}

int8_t ov_client_fn_method_host_send_frame(OvClientHost* host, ByteBuffer frame, CallStatus* status) {
    return call(status, [&] {
        const OwnedBuffer frame_bytes(frame);
        TakenRef<Host> self(block_of(host));
        // A frame that cannot be lifted throws before `send_frame` runs and gives 0 with status 2.
        // When `send_frame` itself returns false, the result is also 0 but the status is not
        // written.
        return bool_byte(self->send_frame(lift_arg<ov::proto::VideoFrame>("frame", frame_bytes)));
    });
}

void ov_client_fn_method_host_set_control_allowed(OvClientHost* host, int8_t allowed, CallStatus* status) {
    call(status, [&] {
        TakenRef<Host> self(block_of(host));
        // The byte is checked after the reference is taken, so a value such as 2 still uses up the
        // reference but leaves the setting as it was.
        self->set_control_allowed(lift_bool("allowed", allowed));
    });
}

void ov_client_fn_method_host_set_displays(OvClientHost* host, ByteBuffer displays, uint32_t current,
                                           CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer display_bytes(displays);
        TakenRef<Host> self(block_of(host));
        // The whole list is lifted before `set_displays` runs, so a malformed entry anywhere in it
        // means the host is not called at all.
        self->set_displays(lift_arg<std::vector<ov::proto::DisplayInfo>>("displays", display_bytes), current);
    });
}

void ov_client_fn_method_host_set_resolutions(OvClientHost* host, ByteBuffer sizes, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer size_bytes(sizes);
        TakenRef<Host> self(block_of(host));
        // An empty list is a well-formed argument: a count of 0 lifts to an empty vector, which is
        // passed on.
        self->set_resolutions(lift_arg<std::vector<ov::proto::Resolution>>("sizes", size_bytes));
    });
}

void ov_client_fn_method_host_start(OvClientHost* host, ByteBuffer server, ByteBuffer device_token,
                                    ByteBuffer identity_secret, ByteBuffer api_keys, ByteBuffer issuer,
                                    CallStatus* status) {
    // `start` returns a `Result`, so its own error becomes status 1 with an encoded `CoreError`,
    // while an argument that cannot be lifted becomes status 2 with a message.
    call_declaring(status, [&] {
        // All five buffers are claimed before the first lift, so a failure in one argument leaves
        // none of the others behind.
        const OwnedBuffer server_bytes(server), token_bytes(device_token), secret_bytes(identity_secret),
            key_bytes(api_keys), issuer_bytes(issuer);
        TakenRef<Host> self(block_of(host));
        // Separate statements fix the order of lifting, so the failure text names the first bad
        // argument in this order.
        auto server_info = lift_arg<ov::client::ServerInfo>("server", server_bytes);
        auto token = text_arg(token_bytes);
        auto secret = lift_arg<std::vector<std::uint8_t>>("identity_secret", secret_bytes);
        // Counted at two levels, the list and then each key: two keys of 32 bytes take 4 + 2 * (4
        // + 32) = 76 bytes.
        auto keys = lift_arg<std::vector<std::vector<std::uint8_t>>>("api_keys", key_bytes);
        return self->start(std::move(server_info), std::move(token), std::move(secret), std::move(keys),
                           text_arg(issuer_bytes));
    });
}

void ov_client_fn_method_host_stop(OvClientHost* host, CallStatus* status) {
    call(status, [&] {
        TakenRef<Host> self(block_of(host));
        // Stopping uses up just the reference passed in; other references still have to be given
        // back through `ov_client_fn_free_host`.
        self->stop();
    });
}
}
