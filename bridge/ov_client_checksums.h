/* The functions of the interface check, in the order in which the check calls
 * them, each with the checksum of its signature in ov_client.h (FNV-1a over
 * the text with runs of white space made one space, its two halves xor-ed).
 * The signature of a HostDelegate or ViewerDelegate method is its callback
 * entry: the entry type's declaration, then " slot <i>: <type> <name>" for its
 * place in the callback table; that of any other item is its export's C
 * prototype. Both sides of the bridge expand this one list: the engine into
 * its ov_client_checksum_* exports, the application into the values it
 * expects. A changed signature or slot needs its value recomputed; a test
 * checks them. */
#ifndef OV_CLIENT_CHECKSUMS_H
#define OV_CLIENT_CHECKSUMS_H

#define OV_CLIENT_CHECKSUMS(X) \
    X(func_core_version, 0x9B5D) \
    X(func_generate_identity_key, 0xA7E1) \
    X(func_hid_from_windows_scancode, 0x8F77) \
    X(func_identity_public_key, 0x99A1) \
    X(func_network_info, 0x6958) \
    X(func_wake, 0x035B) \
    X(method_host_accept, 0xD884) \
    X(method_host_disconnect_viewer, 0x4922) \
    X(method_host_has_viewer, 0xC472) \
    X(method_host_push_audio, 0x5197) \
    X(method_host_reject, 0x472E) \
    X(method_host_send_clipboard, 0xFB83) \
    X(method_host_send_frame, 0x4845) \
    X(method_host_set_control_allowed, 0xB655) \
    X(method_host_set_displays, 0x08C7) \
    X(method_host_set_resolutions, 0xE17B) \
    X(method_host_start, 0x8115) \
    X(method_host_stop, 0x1775) \
    X(method_hostdelegate_on_registered, 0x40A6) \
    X(method_hostdelegate_on_incoming, 0xB2E7) \
    X(method_hostdelegate_on_viewer_connected, 0x2E3E) \
    X(method_hostdelegate_on_viewer_disconnected, 0x057A) \
    X(method_hostdelegate_on_keyframe_requested, 0x6093) \
    X(method_hostdelegate_on_error, 0xEEFA) \
    X(method_hostdelegate_on_disconnected, 0x75A9) \
    X(method_hostdelegate_on_input, 0xA2A0) \
    X(method_hostdelegate_on_clipboard, 0xFCCF) \
    X(method_hostdelegate_on_select_display, 0xFCBA) \
    X(method_hostdelegate_can_change_resolution, 0x8F23) \
    X(method_hostdelegate_on_set_resolution, 0x2CB7) \
    X(method_hostdelegate_incoming_files_folder, 0xF104) \
    X(method_hostdelegate_on_files_received, 0xD1F0) \
    X(method_hostdelegate_shared_files_root, 0x0EBE) \
    X(method_hostdelegate_on_files_downloaded, 0x0FF7) \
    X(method_hostdelegate_audio_allowed, 0x150D) \
    X(method_hostdelegate_on_audio_sending, 0x99A5) \
    X(method_viewer_audio_packets_received, 0x4140) \
    X(method_viewer_browse, 0x64E6) \
    X(method_viewer_browse_root_name, 0x3A5C) \
    X(method_viewer_can_browse, 0xC869) \
    X(method_viewer_can_play_audio, 0x8D13) \
    X(method_viewer_can_set_resolution, 0x3A42) \
    X(method_viewer_cancel_download, 0xC6D2) \
    X(method_viewer_cancel_files, 0x3E9B) \
    X(method_viewer_close, 0x0815) \
    X(method_viewer_connect, 0xE236) \
    X(method_viewer_connection_lost, 0x5C7B) \
    X(method_viewer_download, 0x18C3) \
    X(method_viewer_new_session_key, 0x2F08) \
    X(method_viewer_remote_resolutions, 0x5485) \
    X(method_viewer_request_keyframe, 0x1F06) \
    X(method_viewer_select_display, 0x6004) \
    X(method_viewer_send_clipboard, 0x40CA) \
    X(method_viewer_send_files, 0xB48A) \
    X(method_viewer_send_input, 0x5950) \
    X(method_viewer_set_audio, 0x9EC7) \
    X(method_viewer_set_force_relay, 0xBC23) \
    X(method_viewer_set_resolution, 0x3C82) \
    X(method_viewer_set_supported_codecs, 0x81A4) \
    X(method_viewerdelegate_on_status, 0x5F03) \
    X(method_viewerdelegate_on_connected, 0x85BD) \
    X(method_viewerdelegate_on_frame, 0x40E2) \
    X(method_viewerdelegate_on_rtt, 0xD2AF) \
    X(method_viewerdelegate_on_closed, 0xA4B7) \
    X(method_viewerdelegate_on_displays, 0xEF77) \
    X(method_viewerdelegate_on_control_allowed, 0xD68F) \
    X(method_viewerdelegate_on_clipboard, 0x6FF6) \
    X(method_viewerdelegate_on_files_progress, 0xFCA2) \
    X(method_viewerdelegate_on_files_finished, 0x226B) \
    X(method_viewerdelegate_on_dir_listing, 0x576C) \
    X(method_viewerdelegate_on_download_progress, 0xE74F) \
    X(method_viewerdelegate_on_download_finished, 0x99A9) \
    X(method_viewerdelegate_on_audio, 0x9CFD) \
    X(constructor_host_new, 0xE959) \
    X(constructor_viewer_new, 0xF7A2)

#endif /* OV_CLIENT_CHECKSUMS_H */
