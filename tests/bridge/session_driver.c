/* Takes one host and one viewer through a whole session over the C interface and checks each step
   by the callbacks that reach the recording tables. The host registers, the viewer connects with a
   granted token, the host accepts, and then a frame, a key, clipboard texts and, if asked for,
   files cross between them. Both sides report into one shared call list, which is read with a
   separate forward-moving position for each side. The order matters: a step starts after the
   callback it depends on has been awaited. */
#define _POSIX_C_SOURCE 200809L
#include "session_driver.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "c_checks.h"
#include "recording_table.h"

/* Waits (up to ten seconds) for the first call of `slot` on `handle` at or
 * after `*from`, and moves `*from` past it; false when none came. */
static int await_call(int table, int slot, uint64_t handle, size_t* from, RecCall* found) {
    /* 10000 rounds with a pause of one millisecond each. */
    for (int waited = 0; waited < 10000; ++waited) {
        /* Callbacks may still be arriving; those after this count are seen in the next round. */
        const size_t count = rec_count();
        /* Calls of other slots or handles are passed over, and a match moves the position beyond
           them for good. Callbacks of one side therefore have to be awaited in the order they
           arrive. Without a match the position stays. */
        for (size_t i = *from; i < count; ++i) {
            RecCall call = rec_call(i);
            if (call.table == table && call.slot == slot && call.handle == handle) {
                *found = call;
                *from = i + 1;
                return 1;
            }
        }
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    fprintf(stderr, "  no call of slot %d on handle %llu\n", slot, (unsigned long long)handle);
    return 0;
}

/* Stops at the first free seen and is false for none as well as for more than one. The counts
   survive rec_reset, so the handle must be new to the table. */
static int await_free(int table, uint64_t handle) {
    for (int waited = 0; waited < 10000 && rec_frees(table, handle) == 0; ++waited) {
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    return rec_frees(table, handle) == 1;
}

static int arg_is(RecArg arg, const void* bytes, size_t len) {
    /* The length is compared first, so memcmp does not read past a shorter argument. */
    return arg.len == len && memcmp(arg.bytes, bytes, len) == 0;
}

/* Appends at `*at` and moves it on. The caller's array has to have the room. */
static void put(uint8_t** at, const void* bytes, size_t len) {
    memcpy(*at, bytes, len);
    *at += len;
}

/* Highest byte first: 10 becomes 0, 0, 0, 10. */
static void put_u32(uint8_t** at, uint32_t value) {
    const uint8_t bytes[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8),
                              (uint8_t)value};
    put(at, bytes, 4);
}

static ByteBuffer server_info(const SessionSetup* setup) {
    /* Host and fingerprint share this with 10 bytes of lengths and port, so together they may take
       up to 502. */
    uint8_t bytes[512];
    uint8_t* at = bytes;
    put_u32(&at, (uint32_t)strlen(setup->server_host));
    put(&at, setup->server_host, strlen(setup->server_host));
    /* Two bytes, highest first: port 8443 (0x20FB) becomes 0x20, 0xFB. */
    const uint8_t port[2] = {(uint8_t)(setup->server_port >> 8), (uint8_t)setup->server_port};
    put(&at, port, 2);
    put_u32(&at, (uint32_t)strlen(setup->server_fingerprint));
    put(&at, setup->server_fingerprint, strlen(setup->server_fingerprint));
    return from_bytes(bytes, (int32_t)(at - bytes));
}

static ByteBuffer byte_string(const uint8_t* bytes, uint32_t len) {
    /* Room for the four length bytes and up to 60 more; the keys passed here have 32. */
    uint8_t nested[64];
    uint8_t* at = nested;
    put_u32(&at, len);
    put(&at, bytes, len);
    return from_bytes(nested, (int32_t)(at - nested));
}

/* A key frame: sequence 1, h264, 64x32, one parameter set, 5 bytes of data. */
static const uint8_t frame_bytes[] = {0,  0, 0, 0, 0,  0, 0, 1,    1, 0, 0, 0, 2, 0,    0,    0,
                                      64, 0, 0, 0, 32, 0, 0, 0,    1, 0, 0, 0, 2, 0x67, 0x42, 0,
                                      0,  0, 5, 0, 0,  0, 1, 0x65, 0, 0, 0, 0, 0, 0,    0,    9};
/* The number 4 in four bytes, 0x0004 in two, then 1. */
static const uint8_t key_event[] = {0, 0, 0, 4, 0, 4, 1};

/* A sequence of one string. */
static ByteBuffer one_path(const char* path) {
    /* Count and length take 8 bytes, which leaves 504 for the path. */
    uint8_t bytes[512];
    uint8_t* at = bytes;
    put_u32(&at, 1);
    put_u32(&at, (uint32_t)strlen(path));
    put(&at, path, strlen(path));
    return from_bytes(bytes, (int32_t)(at - bytes));
}

static void write_file(const char* path, const char* content) {
    FILE* file = fopen(path, "wb");
    if (!file) abort();
    fputs(content, file);
    fclose(file);
}

static int file_holds(const char* path, const char* content) {
    /* Reads at most 63 bytes. The expected text has to be shorter than that for a longer file to
       be told apart. */
    char read[64] = "";
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    size_t got = fread(read, 1, sizeof read - 1, file);
    fclose(file);
    return got == strlen(content) && memcmp(read, content, got) == 0;
}

/* A folder of this session: `shared` is the host's shared folder and where
 * it saves received files, `down` where the viewer downloads, and `up.txt`
 * the file the viewer sends. */
typedef struct Folders {
    /* `received` and `downloaded` are the paths where the two transferred files should appear. */
    char base[64], shared[96], down[96], upload[96], received[128], downloaded[128];
} Folders;

static void make_folders(Folders* f) {
    strcpy(f->base, "/tmp/ov-bridge-XXXXXX");
    /* mkdtemp replaces the six X in place and creates the folder, so sessions do not share one. */
    if (!mkdtemp(f->base)) abort();
    snprintf(f->shared, sizeof f->shared, "%s/shared", f->base);
    snprintf(f->down, sizeof f->down, "%s/down", f->base);
    snprintf(f->upload, sizeof f->upload, "%s/up.txt", f->base);
    snprintf(f->received, sizeof f->received, "%s/up.txt", f->shared);
    snprintf(f->downloaded, sizeof f->downloaded, "%s/report.txt", f->down);
    /* Only `shared` is made. `down` is not, so the later check of the downloaded file passes only
       if the download creates it. */
    mkdir(f->shared, 0700);
    write_file(f->upload, "subida");
    char report[128];
    snprintf(report, sizeof report, "%s/report.txt", f->shared);
    write_file(report, "datos");
    /* Both folder questions of the host answer with the shared folder. */
    uint8_t answer[128] = {1, 0, 0, 0, (uint8_t)strlen(f->shared)};
    /* The five bytes before are the tag 1 and the length. A path of 28 characters gives 1, 0, 0,
       0, 28 and an answer of 33 bytes. */
    memcpy(answer + 5, f->shared, strlen(f->shared));
    rec_answer_folder(answer, 5 + strlen(f->shared));
}

/* Files go before their folders and `base` goes last, because rmdir removes only empty folders.
   Results are ignored: a session without files never made some of these. */
static void remove_folders(const Folders* f) {
    char report[128];
    snprintf(report, sizeof report, "%s/report.txt", f->shared);
    unlink(report);
    unlink(f->received);
    unlink(f->downloaded);
    unlink(f->upload);
    rmdir(f->shared);
    rmdir(f->down);
    rmdir(f->base);
}

/* An upload and a download, each reported on both sides. */
static void exchange_files(OvClientViewer* viewer, uint64_t host_handle, size_t* host_from,
                           uint64_t viewer_handle, size_t* viewer_from, const Folders* folders) {
    CallStatus status = fresh();
    RecCall call;
    /* The method gets a clone of its own; the original handle stays with run_session, which frees
       it at the end. */
    ov_client_fn_method_viewer_send_files(ov_client_fn_clone_viewer(viewer, &status),
                                          one_path(folders->upload), &status);
    CHECK(status.code == 0);
    static const uint8_t one_of_one[] = {0, 0, 0, 1};
    static const uint8_t no_error[] = {0};
    /* Sent 1, count 1 and an absent error. */
    CHECK(await_call(REC_VIEWER, 9, viewer_handle, viewer_from, &call) &&
          arg_is(call.args[0], one_of_one, 4) && arg_is(call.args[1], one_of_one, 4) &&
          arg_is(call.args[2], no_error, 1));
    /* A sequence of one string: count 1, length 6, then the name without its folder. */
    static const uint8_t up_name[] = {0, 0, 0, 1, 0, 0, 0, 6, 'u', 'p', '.', 't', 'x', 't'};
    /* The two sides have their own positions, so it does not matter which of them reports first. */
    CHECK(await_call(REC_HOST, 13, host_handle, host_from, &call) &&
          arg_is(call.args[0], folders->shared, strlen(folders->shared)) &&
          arg_is(call.args[1], up_name, sizeof up_name));
    CHECK(file_holds(folders->received, "subida"));

    /* The path to fetch is relative to the host's shared folder, while the target is a full path
       on the viewer's side. */
    ov_client_fn_method_viewer_download(ov_client_fn_clone_viewer(viewer, &status), one_path("report.txt"),
                                        text(folders->down), &status);
    CHECK(status.code == 0);
    /* Argument 2, the folder, is not compared here. */
    CHECK(await_call(REC_VIEWER, 12, viewer_handle, viewer_from, &call) &&
          arg_is(call.args[0], one_of_one, 4) && arg_is(call.args[1], one_of_one, 4) &&
          arg_is(call.args[3], no_error, 1));
    static const uint8_t report_name[] = {0,   0,   0,   1,   0,   0,   0,   10,  'r',
                                          'e', 'p', 'o', 'r', 't', '.', 't', 'x', 't'};
    CHECK(await_call(REC_HOST, 15, host_handle, host_from, &call) &&
          arg_is(call.args[0], report_name, sizeof report_name));
    CHECK(file_holds(folders->downloaded, "datos"));
}

/* Returns the number of failed checks, 0 for success. The recording tables must be registered
   before, and both handles must not have been freed in them earlier. */
int run_session(const SessionSetup* setup, uint64_t host_handle, uint64_t viewer_handle) {
    failures = 0;
    size_t host_from = 0, viewer_from = 0;
    RecCall call;
    CallStatus status = fresh();
    Folders folders;
    /* Sets the folder answer before the host exists, so no question can come too early. */
    make_folders(&folders);

    ByteBuffer identity = ov_client_fn_func_generate_identity_key(&status);
    uint8_t identity_secret[32], identity_public[32];
    /* The buffer holds two byte strings, each with a four-byte length: the secret starts at 4 and
       the public key at 4 + 32 + 4 = 40. */
    memcpy(identity_secret, identity.data + 4, 32);
    memcpy(identity_public, identity.data + 40, 32);
    release(identity);

    OvClientHost* host = ov_client_fn_constructor_host_new(host_handle, &status);
    /* A sequence of one byte string: count 1, length 32, then the key from byte 8 on, 40 bytes in
       all. */
    uint8_t keys[40] = {0, 0, 0, 1, 0, 0, 0, 32};
    memcpy(keys + 8, setup->api_key, 32);
    ov_client_fn_method_host_start(ov_client_fn_clone_host(host, &status), server_info(setup),
                                   text(setup->device_token), byte_string(identity_secret, 32),
                                   from_bytes(keys, sizeof keys), text(""), &status);
    CHECK(status.code == 0);
    /* The registration was reported before start returned. */
    CHECK(await_call(REC_HOST, 0, host_handle, &host_from, &call) &&
          arg_is(call.args[0], setup->host_remote_id, strlen(setup->host_remote_id)));

    OvClientViewer* viewer = ov_client_fn_constructor_viewer_new(viewer_handle, &status);
    ByteBuffer session_key =
        ov_client_fn_method_viewer_new_session_key(ov_client_fn_clone_viewer(viewer, &status), &status);
    /* Skips the four length bytes of the session key. The returned token belongs to this function
       and is freed once connect has returned. */
    char* token = setup->grant(session_key.data + 4, identity_public, setup->context);
    release(session_key);
    ov_client_fn_method_viewer_connect(ov_client_fn_clone_viewer(viewer, &status), server_info(setup),
                                       text(token), byte_string(identity_public, 32), &status);
    free(token);
    CHECK(status.code == 0);

    /* Accepting needs the session id, which is known only from this callback. The wait stands in
       an `if` and not a CHECK, so its failure is counted by hand. */
    if (await_call(REC_HOST, 1, host_handle, &host_from, &call)) {
        ov_client_fn_method_host_accept(ov_client_fn_clone_host(host, &status),
                                        from_bytes(call.args[0].bytes, (int32_t)call.args[0].len), &status);
    } else {
        ++failures;
    }
    RecCall host_side, viewer_side;
    if (await_call(REC_HOST, 2, host_handle, &host_from, &host_side) &&
        await_call(REC_VIEWER, 1, viewer_handle, &viewer_from, &viewer_side)) {
        /* Both users compare the same code: six digits in two groups. */
        CHECK(host_side.args[2].len == 7 && arg_is(viewer_side.args[1], host_side.args[2].bytes, 7));
    } else {
        ++failures;
    }

    /* A frame, offered until the session's frame queue takes it. */
    for (int tries = 0; tries < 1000; ++tries) {
        /* A nonzero result means the frame was taken, and the loop ends so that it is sent once.
           If it is never taken, the wait below fails. */
        if (ov_client_fn_method_host_send_frame(ov_client_fn_clone_host(host, &status),
                                                from_bytes(frame_bytes, sizeof frame_bytes), &status)) {
            break;
        }
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    CHECK(await_call(REC_VIEWER, 2, viewer_handle, &viewer_from, &call) &&
          arg_is(call.args[0], frame_bytes, sizeof frame_bytes));

    ov_client_fn_method_viewer_send_input(ov_client_fn_clone_viewer(viewer, &status),
                                          from_bytes(key_event, sizeof key_event), &status);
    CHECK(await_call(REC_HOST, 7, host_handle, &host_from, &call) &&
          arg_is(call.args[0], key_event, sizeof key_event));

    ov_client_fn_method_viewer_send_clipboard(ov_client_fn_clone_viewer(viewer, &status),
                                              text("adi\xC3\xB3s"), &status);
    /* Six bytes for five letters, since the accented one takes two in UTF-8. */
    CHECK(await_call(REC_HOST, 8, host_handle, &host_from, &call) && arg_is(call.args[0], "adi\xC3\xB3s", 6));
    ov_client_fn_method_host_send_clipboard(ov_client_fn_clone_host(host, &status), text("hola"), &status);
    CHECK(await_call(REC_VIEWER, 7, viewer_handle, &viewer_from, &call) && arg_is(call.args[0], "hola", 4));
    CHECK(status.code == 0);
    if (setup->with_files)
        exchange_files(viewer, host_handle, &host_from, viewer_handle, &viewer_from, &folders);

    /* The viewer closes the session while both objects still exist; the original handles are given
       back after that. */
    ov_client_fn_method_viewer_close(ov_client_fn_clone_viewer(viewer, &status), &status);
    ov_client_fn_free_viewer(viewer, &status);
    ov_client_fn_free_host(host, &status);
    CHECK(status.code == 0);
    /* The delegates may be let go a little after the free calls return, so this waits and does not
       look just once. */
    CHECK(await_free(REC_VIEWER, viewer_handle));
    CHECK(await_free(REC_HOST, host_handle));
    remove_folders(&folders);
    return failures;
}
