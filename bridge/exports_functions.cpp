// The top-level functions.
#include <sodium.h>

#include "bridge/callback_tables.hpp"
#include "bridge/export_frame.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/scan_codes.hpp"
#include "client/lib/version.hpp"
#include "client/wake/network_info.hpp"
#include "client/wake/wake_request.hpp"

using namespace ov::bridge;

extern "C" {

ByteBuffer ov_client_fn_func_core_version(CallStatus* status) {
    return call(status, [] { return lower_text(ov::client::core_version()); });
}

ByteBuffer ov_client_fn_func_generate_identity_key(CallStatus* status) {
    return call(status, [] {
        // The key has a write function in place of a `Codec`, so the steps of `lower` are spelled
        // out here.
        Writer writer;
        write_identity_key(writer, ov::client::generate_identity_key());
        return writer.release();
    });
}

uint16_t ov_client_fn_func_hid_from_windows_scancode(uint16_t scan_code, int8_t extended,
                                                     CallStatus* status) {
    return call(status, [&] {
        // A byte other than 0 or 1 throws, and the call returns 0 with status 2, so the caller
        // must look at the status before using the result.
        return ov::client::hid_from_windows_scancode(scan_code, lift_bool("extended", extended));
    });
}

ByteBuffer ov_client_fn_func_identity_public_key(ByteBuffer secret, CallStatus* status) {
    return call_declaring(status, [&]() -> ov::Result<ByteBuffer, ov::client::CoreError> {
        const OwnedBuffer secret_bytes(secret);
        // The secret arrives in nested form, a 4-byte count and then its bytes; a missing or extra
        // byte fails as an argument error.
        auto lifted = lift_arg<std::vector<std::uint8_t>>("secret", secret_bytes);
        auto key = ov::client::identity_public_key(lifted);
        // Comes before the error check so that the lifted copy is wiped on both the error return
        // and the success return.
        sodium_memzero(lifted.data(), lifted.size());
        if (!key) return key.error();
        // The vector type selects the byte string codec, so the public key goes out with a count
        // before it.
        return lower(std::vector<std::uint8_t>(key->begin(), key->end()));
    });
}

ByteBuffer ov_client_fn_func_network_info(CallStatus* status) {
    return call(status, [] { return lower(ov::client::network_info()); });
}

uint32_t ov_client_fn_func_wake(ByteBuffer server, ByteBuffer wake_token, CallStatus* status) {
    return call_declaring(status, [&] {
        // Both buffers are taken over before anything is lifted, so a malformed `server` does not
        // leave `wake_token` unclaimed.
        const OwnedBuffer server_bytes(server), token_bytes(wake_token);
        auto server_info = lift_arg<ov::client::ServerInfo>("server", server_bytes);
        return ov::client::wake(std::move(server_info), text_arg(token_bytes));
    });
}
}
