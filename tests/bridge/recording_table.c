/* Records callbacks from any thread into one growing list and gives back answers a test has set
   beforehand. A method entry fills a Pending on its own stack with begin, adds its arguments in
   order with arg_buffer and arg_scalar, and hands it to finish, which stores the call and sets the
   status. The free entries are not listed as calls but counted per handle. One mutex guards the
   list, the counts and the answers, and the rec_ functions reach the same state from the test's
   side. */
#define _POSIX_C_SOURCE 200809L
#include "recording_table.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Guards all the static state below. It is not recursive, so no function may call a rec_ function
   or a current_ helper while holding it. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
/* Owns the bytes of every recorded argument until rec_reset frees them. */
static RecCall* calls;
/* The capacity survives a reset, so the array is reused and not allocated again. */
static size_t call_count, call_capacity;
/* Indexed by table and then handle, and never cleared. A test that expects exactly one free
   therefore needs a handle no earlier proxy of that table has used. */
static unsigned frees[2][REC_MAX_HANDLE];

/* Any value but 0 makes every method entry of both tables report a failure. */
static int8_t answer_code;
/* The last byte is never written and stays 0, so the text is terminated even when it was cut. */
static char answer_text[256];
static int8_t answer_bool;
static uint8_t answer_folder[256];
static size_t answer_folder_len = 1;
/* 0 makes the folder questions return the all-zero buffer and leaves the two variables above
   unused. */
static int answer_folder_set = 1;
/* answer_folder starts as an absent optional: the single byte 0. */

/* One call being recorded. */
typedef struct Pending {
    /* Filled without the lock, since each running entry has its own. After finish the list owns
       the argument bytes. */
    RecCall call;
} Pending;

static void* copy_bytes(const uint8_t* bytes, size_t len) {
    /* malloc(0) may return null, which the next line would take for a lack of memory; an empty
       argument therefore gets one unused byte. */
    uint8_t* copy = malloc(len ? len : 1);
    if (!copy) abort();
    /* An empty buffer may come with a null pointer, which memcpy must not be given even for a
       length of 0. */
    if (len) memcpy(copy, bytes, len);
    return copy;
}

static void begin(Pending* p, int table, int slot, uint64_t handle) {
    /* Also sets arg_count to 0, the place where the first argument goes. */
    memset(p, 0, sizeof *p);
    p->call.table = table;
    p->call.slot = slot;
    p->call.handle = handle;
}

/* A buffer argument: its bytes are kept, the buffer goes back to the engine. */
static void arg_buffer(Pending* p, ByteBuffer buffer) {
    /* Arguments land in the order of the arg_ calls. There is no bounds check: the longest entries
       here store five, and REC_MAX_ARGS leaves room for six. */
    RecArg* arg = &p->call.args[p->call.arg_count++];
    arg->len = (size_t)buffer.len;
    /* The copy has to come before the free below, which ends the life of buffer.data. */
    arg->bytes = copy_bytes(buffer.data, arg->len);
    CallStatus status = {0, {0, 0, NULL}};
    ov_client_buffer_free(buffer, &status);
    /* An entry has no other way to tell the test that the engine refused its own buffer. */
    if (status.code != 0) abort();
}

/* Stores the low `width` bytes, at most 8, with the highest first, whatever the byte order of the
   machine. */
static void arg_scalar(Pending* p, uint64_t value, size_t width) {
    uint8_t bytes[8];
    /* For width 4 the shifts are 24, 16, 8 and 0, so 720 (0x2D0) becomes 0, 0, 2, 0xD0. */
    for (size_t i = 0; i < width; ++i) bytes[i] = (uint8_t)(value >> (8 * (width - 1 - i)));
    RecArg* arg = &p->call.args[p->call.arg_count++];
    arg->len = width;
    arg->bytes = copy_bytes(bytes, width);
}

/* Stores the call first and answers after, so a call answered with a failure is recorded too. */
static void finish(Pending* p, CallStatus* status) {
    pthread_mutex_lock(&lock);
    if (call_count == call_capacity) {
        /* Grows 64, 128, 256 and so on. The first time `calls` is null and realloc acts as malloc. */
        call_capacity = call_capacity ? call_capacity * 2 : 64;
        calls = realloc(calls, call_capacity * sizeof *calls);
        if (!calls) abort();
    }
    /* Copies the struct but not the bytes behind it; the pointers now belong to the list and the
       Pending must not free them. */
    calls[call_count++] = p->call;
    const int8_t code = answer_code;
    char text[sizeof answer_text];
    /* Code and text are taken under the same lock, so they belong together even if a test changes
       the answer now. The engine is then called without the lock held. */
    memcpy(text, answer_text, sizeof text);
    pthread_mutex_unlock(&lock);
    /* On success the status is left as the caller set it up. */
    if (code != 0) {
        status->code = code;
        CallStatus copy_status = {0, {0, 0, NULL}};
        /* The length leaves out the terminating zero, so the message carries the characters alone. */
        ByteSlice slice = {(int32_t)strlen(text), (const uint8_t*)text};
        /* The error buffer is handed to the caller through the status and is not freed here. */
        status->errorBuf = ov_client_buffer_from_bytes(slice, &copy_status);
        if (copy_status.code != 0) abort();
    }
}

static int8_t current_bool(void) {
    pthread_mutex_lock(&lock);
    int8_t byte = answer_bool;
    pthread_mutex_unlock(&lock);
    return byte;
}

/* Makes a new buffer for each question, which the caller receives through `out`. */
static ByteBuffer current_folder(void) {
    pthread_mutex_lock(&lock);
    /* Returned as it is when a test asked for the all-zero buffer. */
    ByteBuffer buffer = {0, 0, NULL};
    if (answer_folder_set) {
        CallStatus status = {0, {0, 0, NULL}};
        ByteSlice slice = {(int32_t)answer_folder_len, answer_folder};
        buffer = ov_client_buffer_from_bytes(slice, &status);
    }
    pthread_mutex_unlock(&lock);
    return buffer;
}

static void record_free(int table, uint64_t handle) {
    pthread_mutex_lock(&lock);
    /* Handles of REC_MAX_HANDLE and above are ignored here and read as 0 in rec_frees. */
    if (handle < REC_MAX_HANDLE) ++frees[table][handle];
    pthread_mutex_unlock(&lock);
}

/* HostDelegate entries. */
static void h_on_registered(uint64_t h, ByteBuffer remote_id, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    /* The slot number is written by hand and has to equal the entry's position in rec_host_table;
       the same holds for the entries below. */
    begin(&p, REC_HOST, 0, h);
    arg_buffer(&p, remote_id);
    finish(&p, st);
}
static void h_on_incoming(uint64_t h, ByteBuffer session_id, ByteBuffer user_id, int8_t unattended,
                          int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 1, h);
    arg_buffer(&p, session_id);
    arg_buffer(&p, user_id);
    arg_scalar(&p, (uint8_t)unattended, 1);
    finish(&p, st);
}
static void h_on_viewer_connected(uint64_t h, ByteBuffer session_id, int8_t direct, ByteBuffer code,
                                  ByteBuffer codecs, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 2, h);
    /* The arg_ calls follow the parameter list, so args[2] is the code, which a test may look up
       by that position. */
    arg_buffer(&p, session_id);
    arg_scalar(&p, (uint8_t)direct, 1);
    arg_buffer(&p, code);
    arg_buffer(&p, codecs);
    finish(&p, st);
}
static void h_on_viewer_disconnected(uint64_t h, ByteBuffer session_id, ByteBuffer reason, int8_t* out,
                                     CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 3, h);
    arg_buffer(&p, session_id);
    arg_buffer(&p, reason);
    finish(&p, st);
}
static void h_on_keyframe_requested(uint64_t h, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 4, h);
    /* With no arguments the call is stored with an arg_count of 0. */
    finish(&p, st);
}
static void h_on_error(uint64_t h, ByteBuffer message, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 5, h);
    arg_buffer(&p, message);
    finish(&p, st);
}
static void h_on_disconnected(uint64_t h, ByteBuffer reason, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 6, h);
    arg_buffer(&p, reason);
    finish(&p, st);
}
static void h_on_input(uint64_t h, ByteBuffer event, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 7, h);
    arg_buffer(&p, event);
    finish(&p, st);
}
static void h_on_clipboard(uint64_t h, ByteBuffer text, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 8, h);
    arg_buffer(&p, text);
    finish(&p, st);
}
static void h_on_select_display(uint64_t h, uint32_t display_id, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 9, h);
    arg_scalar(&p, display_id, 4);
    finish(&p, st);
}
static void h_can_change_resolution(uint64_t h, int8_t* out, CallStatus* st) {
    /* A question writes its answer to `out` even when finish then reports a failure. */
    Pending p;
    begin(&p, REC_HOST, 10, h);
    *out = current_bool();
    finish(&p, st);
}
static void h_on_set_resolution(uint64_t h, uint32_t width, uint32_t height, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 11, h);
    arg_scalar(&p, width, 4);
    arg_scalar(&p, height, 4);
    finish(&p, st);
}
static void h_incoming_files_folder(uint64_t h, ByteBuffer* out, CallStatus* st) {
    Pending p;
    begin(&p, REC_HOST, 12, h);
    *out = current_folder();
    finish(&p, st);
}
static void h_on_files_received(uint64_t h, ByteBuffer folder, ByteBuffer names, int8_t* out,
                                CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 13, h);
    arg_buffer(&p, folder);
    arg_buffer(&p, names);
    finish(&p, st);
}
static void h_shared_files_root(uint64_t h, ByteBuffer* out, CallStatus* st) {
    Pending p;
    begin(&p, REC_HOST, 14, h);
    *out = current_folder();
    finish(&p, st);
}
static void h_on_files_downloaded(uint64_t h, ByteBuffer names, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 15, h);
    arg_buffer(&p, names);
    finish(&p, st);
}
static void h_audio_allowed(uint64_t h, int8_t* out, CallStatus* st) {
    Pending p;
    /* Same byte as h_can_change_resolution, passed on unchecked so that a test can send values
       other than 0 and 1. */
    begin(&p, REC_HOST, 16, h);
    *out = current_bool();
    finish(&p, st);
}
static void h_on_audio_sending(uint64_t h, int8_t sending, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_HOST, 17, h);
    arg_scalar(&p, (uint8_t)sending, 1);
    finish(&p, st);
}
static void h_free(uint64_t h) {
    /* Leaves no entry in the call list, so rec_count counts method calls only. */
    record_free(REC_HOST, h);
}

/* The initialisers go by position: a changed order would send calls to the wrong entry or fail to
   compile. The free entry stands last and has no slot number. */
const HostDelegateVTable rec_host_table = {
    h_on_registered,
    h_on_incoming,
    h_on_viewer_connected,
    h_on_viewer_disconnected,
    h_on_keyframe_requested,
    h_on_error,
    h_on_disconnected,
    h_on_input,
    h_on_clipboard,
    h_on_select_display,
    h_can_change_resolution,
    h_on_set_resolution,
    h_incoming_files_folder,
    h_on_files_received,
    h_shared_files_root,
    h_on_files_downloaded,
    h_audio_allowed,
    h_on_audio_sending,
    h_free,
};

/* ViewerDelegate entries. */
static void v_on_status(uint64_t h, ByteBuffer text, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    /* Slots start again at 0 for this table, so a call is identified only by table and slot
       together. */
    begin(&p, REC_VIEWER, 0, h);
    arg_buffer(&p, text);
    finish(&p, st);
}
static void v_on_connected(uint64_t h, int8_t direct, ByteBuffer code, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 1, h);
    arg_scalar(&p, (uint8_t)direct, 1);
    arg_buffer(&p, code);
    finish(&p, st);
}
static void v_on_frame(uint64_t h, ByteBuffer frame, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 2, h);
    arg_buffer(&p, frame);
    finish(&p, st);
}
static void v_on_rtt(uint64_t h, double milliseconds, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 3, h);
    uint64_t bits;
    /* Copies the bits of the double. A cast would convert the value and turn 1.5 into 1. */
    memcpy(&bits, &milliseconds, sizeof bits);
    arg_scalar(&p, bits, 8);
    finish(&p, st);
}
static void v_on_closed(uint64_t h, ByteBuffer reason, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 4, h);
    arg_buffer(&p, reason);
    finish(&p, st);
}
static void v_on_displays(uint64_t h, ByteBuffer displays, uint32_t current, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 5, h);
    arg_buffer(&p, displays);
    arg_scalar(&p, current, 4);
    finish(&p, st);
}
static void v_on_control_allowed(uint64_t h, int8_t allowed, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 6, h);
    arg_scalar(&p, (uint8_t)allowed, 1);
    finish(&p, st);
}
static void v_on_clipboard(uint64_t h, ByteBuffer text, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 7, h);
    arg_buffer(&p, text);
    finish(&p, st);
}
static void v_on_files_progress(uint64_t h, ByteBuffer name, uint32_t index, uint32_t count, uint64_t sent,
                                uint64_t total, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 8, h);
    arg_buffer(&p, name);
    arg_scalar(&p, index, 4);
    arg_scalar(&p, count, 4);
    /* The byte totals are 64 bits wide and are stored as eight bytes, unlike the two counters
       before them. */
    arg_scalar(&p, sent, 8);
    arg_scalar(&p, total, 8);
    finish(&p, st);
}
static void v_on_files_finished(uint64_t h, uint32_t sent, uint32_t count, ByteBuffer error, int8_t* out,
                                CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 9, h);
    arg_scalar(&p, sent, 4);
    arg_scalar(&p, count, 4);
    arg_buffer(&p, error);
    finish(&p, st);
}
static void v_on_dir_listing(uint64_t h, uint32_t req, ByteBuffer path, ByteBuffer entries, ByteBuffer error,
                             int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 10, h);
    arg_scalar(&p, req, 4);
    arg_buffer(&p, path);
    arg_buffer(&p, entries);
    /* An optional error arrives in encoded form, with its tag byte, and is kept so. */
    arg_buffer(&p, error);
    finish(&p, st);
}
static void v_on_download_progress(uint64_t h, ByteBuffer name, uint32_t index, uint32_t count,
                                   uint64_t received, uint64_t total, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 11, h);
    arg_buffer(&p, name);
    arg_scalar(&p, index, 4);
    arg_scalar(&p, count, 4);
    arg_scalar(&p, received, 8);
    arg_scalar(&p, total, 8);
    finish(&p, st);
}
static void v_on_download_finished(uint64_t h, uint32_t received, uint32_t count, ByteBuffer folder,
                                   ByteBuffer error, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 12, h);
    arg_scalar(&p, received, 4);
    arg_scalar(&p, count, 4);
    arg_buffer(&p, folder);
    arg_buffer(&p, error);
    finish(&p, st);
}
static void v_on_audio(uint64_t h, int8_t on, ByteBuffer error, int8_t* out, CallStatus* st) {
    (void)out;
    Pending p;
    begin(&p, REC_VIEWER, 13, h);
    arg_scalar(&p, (uint8_t)on, 1);
    arg_buffer(&p, error);
    finish(&p, st);
}
static void v_free(uint64_t h) {
    record_free(REC_VIEWER, h);
}

/* In the order of the slot numbers 0 to 13 passed to begin, with the free entry last. */
const ViewerDelegateVTable rec_viewer_table = {
    v_on_status,
    v_on_connected,
    v_on_frame,
    v_on_rtt,
    v_on_closed,
    v_on_displays,
    v_on_control_allowed,
    v_on_clipboard,
    v_on_files_progress,
    v_on_files_finished,
    v_on_dir_listing,
    v_on_download_progress,
    v_on_download_finished,
    v_on_audio,
    v_free,
};

/* Ends the life of the bytes in every RecCall handed out so far. Callbacks that arrive later are
   recorded from index 0 again. */
void rec_reset(void) {
    pthread_mutex_lock(&lock);
    for (size_t i = 0; i < call_count; ++i) {
        for (int a = 0; a < calls[i].arg_count; ++a) free(calls[i].args[a].bytes);
    }
    call_count = 0;
    answer_code = 0;
    answer_text[0] = 0;
    answer_bool = 0;
    /* No folder: an absent optional. */
    answer_folder[0] = 0;
    answer_folder_len = 1;
    answer_folder_set = 1;
    pthread_mutex_unlock(&lock);
}

size_t rec_count(void) {
    pthread_mutex_lock(&lock);
    size_t count = call_count;
    pthread_mutex_unlock(&lock);
    return count;
}

/* The index must be below rec_count. The lock is needed for a read as well, because finish may
   move the array when it grows. */
RecCall rec_call(size_t index) {
    pthread_mutex_lock(&lock);
    RecCall call = calls[index];
    pthread_mutex_unlock(&lock);
    return call;
}

unsigned rec_frees(int table, uint64_t handle) {
    pthread_mutex_lock(&lock);
    unsigned count = handle < REC_MAX_HANDLE ? frees[table][handle] : 0;
    pthread_mutex_unlock(&lock);
    return count;
}

void rec_answer_status(int8_t code, const char* error_text) {
    pthread_mutex_lock(&lock);
    answer_code = code;
    /* Copies at most 255 characters; a longer text is cut. */
    strncpy(answer_text, error_text ? error_text : "", sizeof answer_text - 1);
    pthread_mutex_unlock(&lock);
}

void rec_answer_bool(int8_t byte) {
    pthread_mutex_lock(&lock);
    answer_bool = byte;
    pthread_mutex_unlock(&lock);
}

void rec_answer_folder(const uint8_t* bytes, size_t len) {
    pthread_mutex_lock(&lock);
    /* More than 256 bytes count as null, so an answer that is too long yields the all-zero buffer
       and not a cut one. */
    answer_folder_set = bytes != NULL && len <= sizeof answer_folder;
    if (answer_folder_set) {
        memcpy(answer_folder, bytes, len);
        answer_folder_len = len;
    }
    pthread_mutex_unlock(&lock);
}
