#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ov_client.h"

// The engine's exports as one table of function pointers. The bindings call
// the engine only through `engine()`, so that a test can put a fake engine in
// place of libov_client.so.
namespace ov::bindings {

// Every export the bindings call, named without its "ov_client_" prefix,
// except the checksum exports (below).
#define OV_BINDINGS_ENGINE_EXPORTS(X)          \
    X(buffer_from_bytes)                       \
    X(buffer_free)                             \
    X(contract_version)                        \
    X(fn_init_callback_vtable_hostdelegate)    \
    X(fn_init_callback_vtable_viewerdelegate)  \
    X(fn_func_core_version)                    \
    X(fn_func_generate_identity_key)           \
    X(fn_func_hid_from_windows_scancode)       \
    X(fn_func_identity_public_key)             \
    X(fn_func_network_info)                    \
    X(fn_func_wake)                            \
    X(fn_constructor_host_new)                 \
    X(fn_clone_host)                           \
    X(fn_free_host)                            \
    X(fn_method_host_accept)                   \
    X(fn_method_host_disconnect_viewer)        \
    X(fn_method_host_has_viewer)               \
    X(fn_method_host_push_audio)               \
    X(fn_method_host_reject)                   \
    X(fn_method_host_send_clipboard)           \
    X(fn_method_host_send_frame)               \
    X(fn_method_host_set_control_allowed)      \
    X(fn_method_host_set_displays)             \
    X(fn_method_host_set_resolutions)          \
    X(fn_method_host_start)                    \
    X(fn_method_host_stop)                     \
    X(fn_constructor_viewer_new)               \
    X(fn_clone_viewer)                         \
    X(fn_free_viewer)                          \
    X(fn_method_viewer_audio_packets_received) \
    X(fn_method_viewer_browse)                 \
    X(fn_method_viewer_browse_root_name)       \
    X(fn_method_viewer_can_browse)             \
    X(fn_method_viewer_can_play_audio)         \
    X(fn_method_viewer_can_set_resolution)     \
    X(fn_method_viewer_cancel_download)        \
    X(fn_method_viewer_cancel_files)           \
    X(fn_method_viewer_close)                  \
    X(fn_method_viewer_connect)                \
    X(fn_method_viewer_connection_lost)        \
    X(fn_method_viewer_download)               \
    X(fn_method_viewer_new_session_key)        \
    X(fn_method_viewer_remote_resolutions)     \
    X(fn_method_viewer_request_keyframe)       \
    X(fn_method_viewer_select_display)         \
    X(fn_method_viewer_send_clipboard)         \
    X(fn_method_viewer_send_files)             \
    X(fn_method_viewer_send_input)             \
    X(fn_method_viewer_set_audio)              \
    X(fn_method_viewer_set_force_relay)        \
    X(fn_method_viewer_set_resolution)         \
    X(fn_method_viewer_set_supported_codecs)

#define OV_BINDINGS_COUNT_CHECKSUM(name, value) +1
inline constexpr std::size_t checksumCount = 0 OV_CLIENT_CHECKSUMS(OV_BINDINGS_COUNT_CHECKSUM);
#undef OV_BINDINGS_COUNT_CHECKSUM

using ChecksumExport = std::uint16_t (*)(void);

struct EngineApi {
#define OV_BINDINGS_EXPORT_MEMBER(name) decltype(&ov_client_##name) name = nullptr;
    OV_BINDINGS_ENGINE_EXPORTS(OV_BINDINGS_EXPORT_MEMBER)
#undef OV_BINDINGS_EXPORT_MEMBER
    // The checksum exports, in the order of OV_CLIENT_CHECKSUMS.
    std::array<ChecksumExport, checksumCount> checksums{};
};

// The exports of the linked libov_client.so.
const EngineApi& linkedEngine();

// The engine every call goes to: the linked one unless a test chose another.
const EngineApi& engine();

// Sends every later call to `api` (which must outlive those calls); null
// goes back to the linked engine. For tests only.
void useEngineForTesting(const EngineApi* api);

}  // namespace ov::bindings
