/* The functions of the interface check, in the order in which the check calls
 * them, each with the checksum of its export's C prototype in ov_client.h
 * (FNV-1a over the prototype with runs of white space made one space, its two
 * halves xor-ed). Both sides of the bridge expand this one list: the engine
 * into its ov_client_checksum_* exports, the application into the values it
 * expects. A changed prototype needs its value recomputed; a test checks them. */
#ifndef OV_CLIENT_CHECKSUMS_H
#define OV_CLIENT_CHECKSUMS_H

#define OV_CLIENT_CHECKSUMS(X) \
    X(func_core_version, 0x8F0D) \
    X(func_generate_identity_key, 0xDEA5) \
    X(func_hid_from_windows_scancode, 0x4A6F) \
    X(func_identity_public_key, 0x213E) \
    X(func_network_info, 0x0716) \
    X(func_wake, 0x74CD) \
    X(method_host_accept, 0xA962) \
    X(method_host_disconnect_viewer, 0x22D4) \
    X(method_host_has_viewer, 0x2F5A) \
    X(method_host_push_audio, 0x3082) \
    X(method_host_reject, 0x9194) \
    X(method_host_send_clipboard, 0x6E9E) \
    X(method_host_send_frame, 0xB1DA) \
    X(method_host_set_control_allowed, 0x01BC) \
    X(method_host_set_displays, 0xFE8B) \
    X(method_host_set_resolutions, 0xCD66) \
    X(method_host_start, 0x31D7) \
    X(method_host_stop, 0x5DFB) \
    X(method_hostdelegate_on_registered, 0x00AD) \
    X(method_hostdelegate_on_incoming, 0x8F22) \
    X(method_hostdelegate_on_viewer_connected, 0xE6C1) \
    X(method_hostdelegate_on_viewer_disconnected, 0x72D1) \
    X(method_hostdelegate_on_keyframe_requested, 0xD095) \
    X(method_hostdelegate_on_error, 0xF3CA) \
    X(method_hostdelegate_on_disconnected, 0xCD88) \
    X(method_hostdelegate_on_input, 0x6261) \
    X(method_hostdelegate_on_clipboard, 0x73D3) \
    X(method_hostdelegate_on_select_display, 0xB9AD) \
    X(method_hostdelegate_can_change_resolution, 0xAEFF) \
    X(method_hostdelegate_on_set_resolution, 0x1500) \
    X(method_hostdelegate_incoming_files_folder, 0x4BFE) \
    X(method_hostdelegate_on_files_received, 0xAD82) \
    X(method_hostdelegate_shared_files_root, 0xBC6A) \
    X(method_hostdelegate_on_files_downloaded, 0x6D00) \
    X(method_hostdelegate_audio_allowed, 0xCD15) \
    X(method_hostdelegate_on_audio_sending, 0x9593) \
    X(method_viewer_audio_packets_received, 0xDCFF) \
    X(method_viewer_browse, 0xFBF1) \
    X(method_viewer_browse_root_name, 0x1FA9) \
    X(method_viewer_can_browse, 0x8B80) \
    X(method_viewer_can_play_audio, 0x9E33) \
    X(method_viewer_can_set_resolution, 0x5C1B) \
    X(method_viewer_cancel_download, 0x23B9) \
    X(method_viewer_cancel_files, 0x8275) \
    X(method_viewer_close, 0x9346) \
    X(method_viewer_connect, 0xDEA6) \
    X(method_viewer_connection_lost, 0xE743) \
    X(method_viewer_download, 0xC12D) \
    X(method_viewer_new_session_key, 0x02F5) \
    X(method_viewer_remote_resolutions, 0x788B) \
    X(method_viewer_request_keyframe, 0xFB5E) \
    X(method_viewer_select_display, 0x0987) \
    X(method_viewer_send_clipboard, 0xA1A3) \
    X(method_viewer_send_files, 0xB730) \
    X(method_viewer_send_input, 0x4D43) \
    X(method_viewer_set_audio, 0x7C84) \
    X(method_viewer_set_force_relay, 0xAFDE) \
    X(method_viewer_set_resolution, 0x2464) \
    X(method_viewer_set_supported_codecs, 0x8F5B) \
    X(method_viewerdelegate_on_status, 0x22BC) \
    X(method_viewerdelegate_on_connected, 0x725D) \
    X(method_viewerdelegate_on_frame, 0x1CBD) \
    X(method_viewerdelegate_on_rtt, 0xE0DA) \
    X(method_viewerdelegate_on_closed, 0x3F32) \
    X(method_viewerdelegate_on_displays, 0x24A7) \
    X(method_viewerdelegate_on_control_allowed, 0x7A77) \
    X(method_viewerdelegate_on_clipboard, 0x79AB) \
    X(method_viewerdelegate_on_files_progress, 0xCF82) \
    X(method_viewerdelegate_on_files_finished, 0x1ED0) \
    X(method_viewerdelegate_on_dir_listing, 0x4874) \
    X(method_viewerdelegate_on_download_progress, 0xA139) \
    X(method_viewerdelegate_on_download_finished, 0x1F21) \
    X(method_viewerdelegate_on_audio, 0x389C) \
    X(constructor_host_new, 0x1AF7) \
    X(constructor_viewer_new, 0x42D1)

#endif /* OV_CLIENT_CHECKSUMS_H */
