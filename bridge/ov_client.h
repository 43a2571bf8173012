/* The C interface of the Orvane engine (libov_client.so).
 *
 * Every export takes a `CallStatus *` last, except ov_client_contract_version,
 * the checksum exports and the two callback-table registrations. The caller
 * sets `code` to 0 and `errorBuf` to the all-zero buffer before each call;
 * a call that succeeds leaves the record untouched:
 *   0 success; 1 the declared error (a CoreError value in `errorBuf`);
 *   2 an unexpected failure (raw UTF-8 text in `errorBuf`, possibly empty);
 *   3 cancelled (never produced).
 *
 * Values other than scalars travel in ByteBuffers. Every buffer passed to the
 * engine is consumed by it; every buffer the engine hands out (results,
 * error buffers, callback arguments) must be given back to
 * ov_client_buffer_free once read. Inside a buffer: big-endian numbers, i32
 * counts, Bool as one byte 0/1, optional as a tag byte 0/1 then the value,
 * enums as an i32 case index counted from 1. A top-level string is the raw
 * UTF-8 text with no count.
 *
 * Object handles carry one reference each: clone before passing one to a
 * method (the method consumes it), free the one you own when done.
 */
#ifndef OV_CLIENT_H
#define OV_CLIENT_H

#include <stdint.h>

#include "ov_client_checksums.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A block of bytes owned by the engine's allocator. `data` is null only when
 * `capacity` and `len` are both 0; the all-zero buffer stands for no buffer.
 * A buffer of length 0 may carry a `data` that must not be read. */
typedef struct ByteBuffer {
    /* Size of the allocation, which can exceed `len`. The whole record is needed to give the block
       back, so keep all three fields as received. */
    uint64_t capacity;
    /* Bytes in use, counted from `data`. Text has no terminating zero, so this is the only mark of
       where it ends. */
    uint64_t len;
    /* Copying the struct copies only this pointer: two copies name one block, and just one of them
       may be freed or passed on. */
    uint8_t* data;
} ByteBuffer;

/* Bytes lent to the engine for one call. */
typedef struct ByteSlice {
    /* Signed 32-bit, unlike the 64-bit `len` of ByteBuffer, so one slice describes at most
       2,147,483,647 bytes. */
    int32_t len;
    const uint8_t* data;
} ByteSlice;

/* The outcome of one call, in either direction: the application provides the record for an export,
   the engine for a callback. With 8-byte alignment `errorBuf` starts at offset 8, so a binding
   that lays the struct out by hand needs 7 bytes of padding after `code`. */
typedef struct CallStatus {
    /* Because success writes nothing here, a record reused without resetting it still shows the
       previous call's failure. Read it before using any return value. */
    int8_t code;
    /* Its encoding depends on `code`: a serialized CoreError for 1, plain text for 2. Decoding it
       without looking at `code` first would misread one of them. */
    ByteBuffer errorBuf;
} CallStatus;

/* The values `code` can take. They are part of the binary interface and have to fit its int8_t. */
enum {
    OV_CLIENT_CALL_SUCCESS = 0,
    OV_CLIENT_CALL_ERROR = 1,
    OV_CLIENT_CALL_UNEXPECTED = 2,
    OV_CLIENT_CALL_CANCELLED = 3
};

/* Opaque engine objects. */
typedef struct OvClientHost OvClientHost;
/* Never defined in this header, so callers can hold only pointers to it. Its being a type distinct
   from OvClientHost is also what lets the C++ side pick the right block_of overload. */
typedef struct OvClientViewer OvClientViewer;
/* A delegate implemented inside the engine (no export hands one out). */
typedef struct OvClientHostDelegate OvClientHostDelegate;
/* Such an object sits in a DelegateCell, where each clone is a new cell. Two handles to one
   delegate therefore have different addresses and cannot be compared for identity. */
typedef struct OvClientViewerDelegate OvClientViewerDelegate;

/* The application's HostDelegate entries, called by the engine with the
 * callback handle first. Buffers passed in belong to the application. The
 * return slot is an int8_t (0/1) for the two boolean questions, a ByteBuffer
 * holding an optional string for the two folder questions, and a scratch
 * byte never written otherwise. */
typedef void (*HostDelegateOnRegistered)(uint64_t handle, ByteBuffer remote_id, int8_t* out_return,
                                         CallStatus* status);
/* There is no answer slot for the decision: it goes back through ov_client_fn_method_host_accept
   or ov_client_fn_method_host_reject, which both take a session id. */
typedef void (*HostDelegateOnIncoming)(uint64_t handle, ByteBuffer session_id, ByteBuffer user_id,
                                       int8_t unattended, int8_t* out_return, CallStatus* status);
/* Three buffers arrive in one call, and each needs its own ov_client_buffer_free, including those
   the application does not read. */
typedef void (*HostDelegateOnViewerConnected)(uint64_t handle, ByteBuffer session_id, int8_t direct,
                                              ByteBuffer security_code, ByteBuffer codecs, int8_t* out_return,
                                              CallStatus* status);
typedef void (*HostDelegateOnViewerDisconnected)(uint64_t handle, ByteBuffer session_id, ByteBuffer reason,
                                                 int8_t* out_return, CallStatus* status);
typedef void (*HostDelegateOnKeyframeRequested)(uint64_t handle, int8_t* out_return, CallStatus* status);
typedef void (*HostDelegateOnError)(uint64_t handle, ByteBuffer message, int8_t* out_return,
                                    CallStatus* status);
typedef void (*HostDelegateOnDisconnected)(uint64_t handle, ByteBuffer reason, int8_t* out_return,
                                           CallStatus* status);
typedef void (*HostDelegateOnInput)(uint64_t handle, ByteBuffer event, int8_t* out_return,
                                    CallStatus* status);
/* `text` is a top-level string: "hi" arrives as the two bytes 68 69 with `len` 2, with neither a
   count in front nor a zero behind. */
typedef void (*HostDelegateOnClipboard)(uint64_t handle, ByteBuffer text, int8_t* out_return,
                                        CallStatus* status);
typedef void (*HostDelegateOnSelectDisplay)(uint64_t handle, uint32_t display_id, int8_t* out_return,
                                            CallStatus* status);
/* One of the two entries whose int8_t slot the engine reads as an answer, so the application has
   to write 0 or 1 there before it returns. */
typedef void (*HostDelegateCanChangeResolution)(uint64_t handle, int8_t* out_return, CallStatus* status);
typedef void (*HostDelegateOnSetResolution)(uint64_t handle, uint32_t width, uint32_t height,
                                            int8_t* out_return, CallStatus* status);
/* The slot takes a whole ByteBuffer, with the string's count inside because the string is nested
   in an optional. "/tmp" is 01, then 00 00 00 04, then the 4 text bytes, 9 in all; no folder is
   the single byte 00. The engine consumes this buffer, so build it with
   ov_client_buffer_from_bytes. */
typedef void (*HostDelegateIncomingFilesFolder)(uint64_t handle, ByteBuffer* out_return, CallStatus* status);
typedef void (*HostDelegateOnFilesReceived)(uint64_t handle, ByteBuffer folder, ByteBuffer names,
                                            int8_t* out_return, CallStatus* status);
/* Answers in the same form as HostDelegateIncomingFilesFolder: a tag byte, then the counted string
   if there is one. */
typedef void (*HostDelegateSharedFilesRoot)(uint64_t handle, ByteBuffer* out_return, CallStatus* status);
typedef void (*HostDelegateOnFilesDownloaded)(uint64_t handle, ByteBuffer names, int8_t* out_return,
                                              CallStatus* status);
/* The second boolean question; as with HostDelegateCanChangeResolution, the slot carries the
   answer. */
typedef void (*HostDelegateAudioAllowed)(uint64_t handle, int8_t* out_return, CallStatus* status);
typedef void (*HostDelegateOnAudioSending)(uint64_t handle, int8_t sending, int8_t* out_return,
                                           CallStatus* status);
/* The engine holds no more references to this callback handle. */
typedef void (*CallbackFree)(uint64_t handle);

/* Field order is binary interface. A method's slot is part of the text its checksum covers, so
   inserting an entry changes the checksum of every method behind it, not only that of the new one.
   The table is 18 method entries followed by `free`, 152 bytes with 8-byte pointers. */
typedef struct HostDelegateVTable {
    HostDelegateOnRegistered on_registered;
    HostDelegateOnIncoming on_incoming;
    HostDelegateOnViewerConnected on_viewer_connected;
    HostDelegateOnViewerDisconnected on_viewer_disconnected;
    HostDelegateOnKeyframeRequested on_keyframe_requested;
    /* on_registered, on_error, on_disconnected, on_input, on_clipboard and on_files_downloaded
       have identical parameter types. Functions swapped among these six slots still compile, and
       the checksums do not notice, since they cover declarations and not the pointers stored. */
    HostDelegateOnError on_error;
    HostDelegateOnDisconnected on_disconnected;
    HostDelegateOnInput on_input;
    HostDelegateOnClipboard on_clipboard;
    HostDelegateOnSelectDisplay on_select_display;
    /* Shares its parameter types with on_keyframe_requested and audio_allowed, so a mix-up
       compiles here too, and a question would then go unanswered. */
    HostDelegateCanChangeResolution can_change_resolution;
    HostDelegateOnSetResolution on_set_resolution;
    HostDelegateIncomingFilesFolder incoming_files_folder;
    HostDelegateOnFilesReceived on_files_received;
    HostDelegateSharedFilesRoot shared_files_root;
    HostDelegateOnFilesDownloaded on_files_downloaded;
    HostDelegateAudioAllowed audio_allowed;
    HostDelegateOnAudioSending on_audio_sending;
    /* Has no CallStatus, so it cannot report a failure. Once it has run, the application can drop
       whatever it keeps under the handle. */
    CallbackFree free;
} HostDelegateVTable;

/* The application's ViewerDelegate entries; the return slot is a scratch
 * byte that is never written. */
typedef void (*ViewerDelegateOnStatus)(uint64_t handle, ByteBuffer status_text, int8_t* out_return,
                                       CallStatus* status);
typedef void (*ViewerDelegateOnConnected)(uint64_t handle, int8_t direct, ByteBuffer security_code,
                                          int8_t* out_return, CallStatus* status);
/* Every frame comes in a buffer of its own, so one that is not freed after decoding costs memory
   at the rate of the video. */
typedef void (*ViewerDelegateOnFrame)(uint64_t handle, ByteBuffer frame, int8_t* out_return,
                                      CallStatus* status);
typedef void (*ViewerDelegateOnRtt)(uint64_t handle, double milliseconds, int8_t* out_return,
                                    CallStatus* status);
typedef void (*ViewerDelegateOnClosed)(uint64_t handle, ByteBuffer reason, int8_t* out_return,
                                       CallStatus* status);
/* `displays` is a list, which starts with its i32 count: an empty one is the four bytes 00 00 00
   00 and not a buffer of length 0. */
typedef void (*ViewerDelegateOnDisplays)(uint64_t handle, ByteBuffer displays, uint32_t current,
                                         int8_t* out_return, CallStatus* status);
typedef void (*ViewerDelegateOnControlAllowed)(uint64_t handle, int8_t allowed, int8_t* out_return,
                                               CallStatus* status);
typedef void (*ViewerDelegateOnClipboard)(uint64_t handle, ByteBuffer text, int8_t* out_return,
                                          CallStatus* status);
/* The two uint32_t values count files and the two uint64_t values measure the transfer; within
   each pair the compiler cannot catch a swap. */
typedef void (*ViewerDelegateOnFilesProgress)(uint64_t handle, ByteBuffer name, uint32_t index,
                                              uint32_t count, uint64_t sent, uint64_t total,
                                              int8_t* out_return, CallStatus* status);
/* `error` is an optional string: the one byte 00 means no error, while "denied" is 01, 00 00 00 06
   and six text bytes, 11 in all. Test the tag, not the length. */
typedef void (*ViewerDelegateOnFilesFinished)(uint64_t handle, uint32_t sent, uint32_t count,
                                              ByteBuffer error, int8_t* out_return, CallStatus* status);
/* `req` tells which request the listing belongs to. All three buffers arrive and need freeing
   whether or not `error` holds a text. */
typedef void (*ViewerDelegateOnDirListing)(uint64_t handle, uint32_t req, ByteBuffer path, ByteBuffer entries,
                                           ByteBuffer error, int8_t* out_return, CallStatus* status);
typedef void (*ViewerDelegateOnDownloadProgress)(uint64_t handle, ByteBuffer name, uint32_t index,
                                                 uint32_t count, uint64_t received, uint64_t total,
                                                 int8_t* out_return, CallStatus* status);
/* Two encodings side by side: `folder` is raw text with no count, `error` an optional with a tag
   byte and a counted string. */
typedef void (*ViewerDelegateOnDownloadFinished)(uint64_t handle, uint32_t received, uint32_t count,
                                                 ByteBuffer folder, ByteBuffer error, int8_t* out_return,
                                                 CallStatus* status);
typedef void (*ViewerDelegateOnAudio)(uint64_t handle, int8_t on, ByteBuffer error, int8_t* out_return,
                                      CallStatus* status);

/* Works as HostDelegateVTable does, with 14 method entries before `free`, 120 bytes with 8-byte
   pointers. Each entry matches one override of ForeignViewerDelegate, so a new event has to be
   added in both places and in the checksum list. */
typedef struct ViewerDelegateVTable {
    /* on_status, on_frame, on_closed and on_clipboard are alike in their parameter types, so the
       compiler accepts any of the four functions in any of these slots. */
    ViewerDelegateOnStatus on_status;
    ViewerDelegateOnConnected on_connected;
    ViewerDelegateOnFrame on_frame;
    ViewerDelegateOnRtt on_rtt;
    ViewerDelegateOnClosed on_closed;
    ViewerDelegateOnDisplays on_displays;
    ViewerDelegateOnControlAllowed on_control_allowed;
    ViewerDelegateOnClipboard on_clipboard;
    /* Interchangeable with on_download_progress as far as the compiler can tell; only the slot
       separates sending from receiving. */
    ViewerDelegateOnFilesProgress on_files_progress;
    ViewerDelegateOnFilesFinished on_files_finished;
    ViewerDelegateOnDirListing on_dir_listing;
    ViewerDelegateOnDownloadProgress on_download_progress;
    ViewerDelegateOnDownloadFinished on_download_finished;
    ViewerDelegateOnAudio on_audio;
    /* Called from the destructor of ForeignViewerDelegate, thus on whichever thread lets go of the
       last reference. */
    CallbackFree free;
} ViewerDelegateVTable;

/* Buffers and the interface check. */
ByteBuffer ov_client_buffer_from_bytes(ByteSlice bytes, CallStatus* status);
/* Takes the struct by value, so the caller's copy still holds the old pointer afterwards and must
   not be used again. Buffers already passed to another export are not to be freed here: the engine
   has consumed them. */
void ov_client_buffer_free(ByteBuffer buf, CallStatus* status);
/* Takes no status record and no buffers, so it can be called before the two sides have agreed on
   how either is laid out. */
uint32_t ov_client_contract_version(void);
/* Turns each list entry into a prototype: X(func_wake, 0x035B) becomes `uint16_t
   ov_client_checksum_func_wake(void);`. The value is ignored here, and the semicolon belongs to
   the macro because the list puts no separator between entries. */
#define OV_CLIENT_DECLARE_CHECKSUM(name, value) uint16_t ov_client_checksum_##name(void);
OV_CLIENT_CHECKSUMS(OV_CLIENT_DECLARE_CHECKSUM)
#undef OV_CLIENT_DECLARE_CHECKSUM

/* Callback tables: stored as given; they must live as long as the process. */
void ov_client_fn_init_callback_vtable_hostdelegate(const HostDelegateVTable* vtable);
/* Register before constructing a viewer, whose events are delivered through this table. With no
   status record, the call has no way to report a problem. */
void ov_client_fn_init_callback_vtable_viewerdelegate(const ViewerDelegateVTable* vtable);

/* Top-level functions. */
ByteBuffer ov_client_fn_func_core_version(CallStatus* status);
/* Returns a buffer the caller owns. Passing it straight into another export gives it away, so copy
   the bytes first if they are also to be stored. */
ByteBuffer ov_client_fn_func_generate_identity_key(CallStatus* status);
uint16_t ov_client_fn_func_hid_from_windows_scancode(uint16_t scan_code, int8_t extended, CallStatus* status);
/* Consumes `secret`. A caller that needs the same bytes again, for instance for
   ov_client_fn_method_host_start, has to make a second buffer for them. */
ByteBuffer ov_client_fn_func_identity_public_key(ByteBuffer secret, CallStatus* status);
ByteBuffer ov_client_fn_func_network_info(CallStatus* status);
/* The number returned means something only while `code` is still 0, since a plain integer has no
   value set aside for failure. */
uint32_t ov_client_fn_func_wake(ByteBuffer server, ByteBuffer wake_token, CallStatus* status);

/* Host. */
OvClientHost* ov_client_fn_constructor_host_new(uint64_t delegate, CallStatus* status);
/* Adds one reference to the block's count. Traced: the constructor starts it at 1, a clone makes
   it 2, the method call given that clone brings it back to 1, and the final free reaches 0 and
   destroys the block. */
OvClientHost* ov_client_fn_clone_host(OvClientHost* host, CallStatus* status);
/* Gives up one reference, which ends the object only if it was the last. A null handle is refused
   as an error, not ignored as the C library's free() would. */
void ov_client_fn_free_host(OvClientHost* host, CallStatus* status);
/* The reference is dropped when the call returns, whether it succeeded or not, so a retry after an
   error needs another clone. */
void ov_client_fn_method_host_accept(OvClientHost* host, ByteBuffer session_id, CallStatus* status);
void ov_client_fn_method_host_disconnect_viewer(OvClientHost* host, ByteBuffer reason, CallStatus* status);
/* A plain query uses up a reference like any other method. Called with the only handle and no
   clone, it would destroy the host on return. */
int8_t ov_client_fn_method_host_has_viewer(OvClientHost* host, CallStatus* status);
/* Both the handle's reference and `samples` are spent on each call, so a capture loop needs a
   clone and a new buffer every time round. */
void ov_client_fn_method_host_push_audio(OvClientHost* host, ByteBuffer samples, uint32_t sample_rate,
                                         uint32_t channels, CallStatus* status);
/* `session_id` and `reason` have the same C type, so swapped arguments compile. */
void ov_client_fn_method_host_reject(OvClientHost* host, ByteBuffer session_id, ByteBuffer reason,
                                     CallStatus* status);
void ov_client_fn_method_host_send_clipboard(OvClientHost* host, ByteBuffer text, CallStatus* status);
/* The result is separate from the status: 0 with `code` 0 is an answer from the engine, not a
   failed call. */
int8_t ov_client_fn_method_host_send_frame(OvClientHost* host, ByteBuffer frame, CallStatus* status);
void ov_client_fn_method_host_set_control_allowed(OvClientHost* host, int8_t allowed, CallStatus* status);
void ov_client_fn_method_host_set_displays(OvClientHost* host, ByteBuffer displays, uint32_t current,
                                           CallStatus* status);
void ov_client_fn_method_host_set_resolutions(OvClientHost* host, ByteBuffer sizes, CallStatus* status);
/* Five buffers of one type in a row, told apart by position alone, and all of them consumed. The
   checksum guards the declared order, not the order in which a caller fills the arguments. */
void ov_client_fn_method_host_start(OvClientHost* host, ByteBuffer server, ByteBuffer device_token,
                                    ByteBuffer identity_secret, ByteBuffer api_keys, ByteBuffer issuer,
                                    CallStatus* status);
/* Uses up the reference passed to it and no other: the handle the application owns still has to go
   through ov_client_fn_free_host. */
void ov_client_fn_method_host_stop(OvClientHost* host, CallStatus* status);

/* Viewer. */
OvClientViewer* ov_client_fn_constructor_viewer_new(uint64_t delegate, CallStatus* status);
/* Two counts are in play. The block counts handles, and this call raises that one; the block in
   turn holds a shared_ptr to the viewer, whose own count stays as it is. */
OvClientViewer* ov_client_fn_clone_viewer(OvClientViewer* viewer, CallStatus* status);
/* The last handle destroys the block and with it one shared_ptr. The viewer itself lives on for as
   long as something else in the engine shares it. */
void ov_client_fn_free_viewer(OvClientViewer* viewer, CallStatus* status);
uint32_t ov_client_fn_method_viewer_audio_packets_received(OvClientViewer* viewer, CallStatus* status);
/* Returns a number and no entries; listings are delivered through the on_dir_listing callback,
   which carries a uint32_t request of its own. */
uint32_t ov_client_fn_method_viewer_browse(OvClientViewer* viewer, ByteBuffer path, CallStatus* status);
ByteBuffer ov_client_fn_method_viewer_browse_root_name(OvClientViewer* viewer, CallStatus* status);
/* Asking this and the two queries below it takes three clones, one per call. */
int8_t ov_client_fn_method_viewer_can_browse(OvClientViewer* viewer, CallStatus* status);
int8_t ov_client_fn_method_viewer_can_play_audio(OvClientViewer* viewer, CallStatus* status);
int8_t ov_client_fn_method_viewer_can_set_resolution(OvClientViewer* viewer, CallStatus* status);
void ov_client_fn_method_viewer_cancel_download(OvClientViewer* viewer, CallStatus* status);
void ov_client_fn_method_viewer_cancel_files(OvClientViewer* viewer, CallStatus* status);
/* Closing is not freeing: the application's own handle remains valid and still has to be released. */
void ov_client_fn_method_viewer_close(OvClientViewer* viewer, CallStatus* status);
/* Three consumed buffers of the same type, so only their order tells server, token and key apart. */
void ov_client_fn_method_viewer_connect(OvClientViewer* viewer, ByteBuffer server, ByteBuffer session_token,
                                        ByteBuffer host_key, CallStatus* status);
int8_t ov_client_fn_method_viewer_connection_lost(OvClientViewer* viewer, CallStatus* status);
void ov_client_fn_method_viewer_download(OvClientViewer* viewer, ByteBuffer paths, ByteBuffer folder,
                                         CallStatus* status);
ByteBuffer ov_client_fn_method_viewer_new_session_key(OvClientViewer* viewer, CallStatus* status);
ByteBuffer ov_client_fn_method_viewer_remote_resolutions(OvClientViewer* viewer, CallStatus* status);
void ov_client_fn_method_viewer_request_keyframe(OvClientViewer* viewer, CallStatus* status);
void ov_client_fn_method_viewer_select_display(OvClientViewer* viewer, uint32_t display_id,
                                               CallStatus* status);
void ov_client_fn_method_viewer_send_clipboard(OvClientViewer* viewer, ByteBuffer text, CallStatus* status);
void ov_client_fn_method_viewer_send_files(OvClientViewer* viewer, ByteBuffer paths, CallStatus* status);
/* `event` is consumed, so sending the same event twice takes two buffers. */
void ov_client_fn_method_viewer_send_input(OvClientViewer* viewer, ByteBuffer event, CallStatus* status);
void ov_client_fn_method_viewer_set_audio(OvClientViewer* viewer, int8_t on, CallStatus* status);
void ov_client_fn_method_viewer_set_force_relay(OvClientViewer* viewer, int8_t force, CallStatus* status);
void ov_client_fn_method_viewer_set_resolution(OvClientViewer* viewer, uint32_t width, uint32_t height,
                                               CallStatus* status);
void ov_client_fn_method_viewer_set_supported_codecs(OvClientViewer* viewer, ByteBuffer codecs,
                                                     CallStatus* status);

/* HostDelegate objects implemented inside the engine. Each method consumes
 * the handle it is given. */
OvClientHostDelegate* ov_client_fn_clone_hostdelegate(OvClientHostDelegate* delegate, CallStatus* status);
/* Frees this one cell. A counted handle's block outlives a method call while other references
   remain, but a cell is deleted by the call that takes it, so a consumed delegate handle dangles
   even when clones of it exist. */
void ov_client_fn_free_hostdelegate(OvClientHostDelegate* delegate, CallStatus* status);
/* These methods take the parameters of the matching callback entry without `out_return`, and
   buffers flow the other way: the caller builds them and the engine consumes them. */
void ov_client_fn_method_hostdelegate_on_registered(OvClientHostDelegate* delegate, ByteBuffer remote_id,
                                                    CallStatus* status);
void ov_client_fn_method_hostdelegate_on_incoming(OvClientHostDelegate* delegate, ByteBuffer session_id,
                                                  ByteBuffer user_id, int8_t unattended, CallStatus* status);
void ov_client_fn_method_hostdelegate_on_viewer_connected(OvClientHostDelegate* delegate,
                                                          ByteBuffer session_id, int8_t direct,
                                                          ByteBuffer security_code, ByteBuffer codecs,
                                                          CallStatus* status);
void ov_client_fn_method_hostdelegate_on_viewer_disconnected(OvClientHostDelegate* delegate,
                                                             ByteBuffer session_id, ByteBuffer reason,
                                                             CallStatus* status);
void ov_client_fn_method_hostdelegate_on_keyframe_requested(OvClientHostDelegate* delegate,
                                                            CallStatus* status);
void ov_client_fn_method_hostdelegate_on_error(OvClientHostDelegate* delegate, ByteBuffer message,
                                               CallStatus* status);
void ov_client_fn_method_hostdelegate_on_disconnected(OvClientHostDelegate* delegate, ByteBuffer reason,
                                                      CallStatus* status);
void ov_client_fn_method_hostdelegate_on_input(OvClientHostDelegate* delegate, ByteBuffer event,
                                               CallStatus* status);
void ov_client_fn_method_hostdelegate_on_clipboard(OvClientHostDelegate* delegate, ByteBuffer text,
                                                   CallStatus* status);
void ov_client_fn_method_hostdelegate_on_select_display(OvClientHostDelegate* delegate, uint32_t display_id,
                                                        CallStatus* status);
/* The answer is the C return value here, where the callback of the same name writes it through a
   slot. */
int8_t ov_client_fn_method_hostdelegate_can_change_resolution(OvClientHostDelegate* delegate,
                                                              CallStatus* status);
void ov_client_fn_method_hostdelegate_on_set_resolution(OvClientHostDelegate* delegate, uint32_t width,
                                                        uint32_t height, CallStatus* status);
/* Returns the optional string described at HostDelegateIncomingFilesFolder, so even "no folder"
   comes as a buffer with one tag byte that the caller has to free. */
ByteBuffer ov_client_fn_method_hostdelegate_incoming_files_folder(OvClientHostDelegate* delegate,
                                                                  CallStatus* status);
void ov_client_fn_method_hostdelegate_on_files_received(OvClientHostDelegate* delegate, ByteBuffer folder,
                                                        ByteBuffer names, CallStatus* status);
ByteBuffer ov_client_fn_method_hostdelegate_shared_files_root(OvClientHostDelegate* delegate,
                                                              CallStatus* status);
void ov_client_fn_method_hostdelegate_on_files_downloaded(OvClientHostDelegate* delegate, ByteBuffer names,
                                                          CallStatus* status);
int8_t ov_client_fn_method_hostdelegate_audio_allowed(OvClientHostDelegate* delegate, CallStatus* status);
void ov_client_fn_method_hostdelegate_on_audio_sending(OvClientHostDelegate* delegate, int8_t sending,
                                                       CallStatus* status);

/* ViewerDelegate objects implemented inside the engine. */
OvClientViewerDelegate* ov_client_fn_clone_viewerdelegate(OvClientViewerDelegate* delegate,
                                                          CallStatus* status);
/* Needed only for a handle that no method has consumed, since a method call already frees the cell
   it is given. */
void ov_client_fn_free_viewerdelegate(OvClientViewerDelegate* delegate, CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_status(OvClientViewerDelegate* delegate, ByteBuffer status_text,
                                                  CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_connected(OvClientViewerDelegate* delegate, int8_t direct,
                                                     ByteBuffer security_code, CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_frame(OvClientViewerDelegate* delegate, ByteBuffer frame,
                                                 CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_rtt(OvClientViewerDelegate* delegate, double milliseconds,
                                               CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_closed(OvClientViewerDelegate* delegate, ByteBuffer reason,
                                                  CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_displays(OvClientViewerDelegate* delegate, ByteBuffer displays,
                                                    uint32_t current, CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_control_allowed(OvClientViewerDelegate* delegate, int8_t allowed,
                                                           CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_clipboard(OvClientViewerDelegate* delegate, ByteBuffer text,
                                                     CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_files_progress(OvClientViewerDelegate* delegate, ByteBuffer name,
                                                          uint32_t index, uint32_t count, uint64_t sent,
                                                          uint64_t total, CallStatus* status);
/* `error` must carry its tag byte even when there is none to report: pass a one-byte buffer
   holding 00, not the all-zero buffer. */
void ov_client_fn_method_viewerdelegate_on_files_finished(OvClientViewerDelegate* delegate, uint32_t sent,
                                                          uint32_t count, ByteBuffer error,
                                                          CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_dir_listing(OvClientViewerDelegate* delegate, uint32_t req,
                                                       ByteBuffer path, ByteBuffer entries, ByteBuffer error,
                                                       CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_download_progress(OvClientViewerDelegate* delegate,
                                                             ByteBuffer name, uint32_t index, uint32_t count,
                                                             uint64_t received, uint64_t total,
                                                             CallStatus* status);
/* `folder` goes in as raw text and `error` as a tagged optional, just as in
   ViewerDelegateOnDownloadFinished. */
void ov_client_fn_method_viewerdelegate_on_download_finished(OvClientViewerDelegate* delegate,
                                                             uint32_t received, uint32_t count,
                                                             ByteBuffer folder, ByteBuffer error,
                                                             CallStatus* status);
void ov_client_fn_method_viewerdelegate_on_audio(OvClientViewerDelegate* delegate, int8_t on,
                                                 ByteBuffer error, CallStatus* status);

#ifdef __cplusplus
}
#endif

#endif /* OV_CLIENT_H */
