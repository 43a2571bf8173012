/* Each test that needs a host or viewer builds it under its own handle number, 1 to 5, and the
   recording table counts frees per handle, so one test's releases cannot be taken for another's.
   Method calls consume the reference they are given, which is why the tests pass a clone and keep
   the original for the final free. Failures add up in the shared counter until main returns the
   report. The feature macro has to come before the first include, or time.h may not declare
   nanosleep. */
#define _POSIX_C_SOURCE 200809L
/* Drives libov_client.so through its C header only, as a program written in
 * C would: buffers, the interface check, object handles and their
 * references, argument failures and callbacks through a recording table. */
#include <pthread.h>
#include <time.h>

#include "c_checks.h"
#include "recording_table.h"

/* The length is compared first, so memcmp never reads past a buffer shorter than the prefix. */
static int starts_with(const ByteBuffer* buffer, const char* prefix) {
    return buffer->len >= strlen(prefix) && memcmp(buffer->data, prefix, strlen(prefix)) == 0;
}

static int all_zero(ByteBuffer buffer) {
    return buffer.capacity == 0 && buffer.len == 0 && buffer.data == NULL;
}

/* Waits up to five seconds for a condition that engine threads make true. */
static int eventually(int (*condition)(const void*), const void* arg) {
    for (int i = 0; i < 5000; ++i) {
        if (condition(arg)) return 1;
        /* 1,000,000 ns is 1 ms, and 5,000 rounds of it make the five seconds. */
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    /* One more look after the last sleep catches a condition that came true during it. */
    return condition(arg);
}

static void test_buffers(void) {
    CallStatus status = fresh();
    ov_client_buffer_free((ByteBuffer){0, 0, NULL}, &status);
    CHECK(status.code == 0);

    ByteBuffer empty = ov_client_buffer_from_bytes((ByteSlice){0, NULL}, &status);
    CHECK(status.code == 0 && empty.len == 0);
    ov_client_buffer_free(empty, &status);
    CHECK(status.code == 0);

    ByteBuffer copy = text("abc");
    CHECK(copy.len == 3 && copy.capacity == 3 && memcmp(copy.data, "abc", 3) == 0);
    release(copy);

    /* A negative length is refused even though the pointer is valid, and the returned buffer must
       be all zero, so there is nothing to free but the error text. */
    ByteBuffer refused = ov_client_buffer_from_bytes((ByteSlice){-1, (const uint8_t*)"x"}, &status);
    CHECK(status.code == 2 && starts_with(&status.errorBuf, "bytes length negative or overflowed"));
    CHECK(all_zero(refused));
    release(status.errorBuf);

    status = fresh();
    refused = ov_client_buffer_from_bytes((ByteSlice){3, NULL}, &status);
    CHECK(status.code == 2 && all_zero(refused));
    release(status.errorBuf);

    /* Null data goes with neither a capacity nor a length: the first entry claims capacity 5, the
       second length 5. */
    const ByteBuffer malformed[] = {{5, 0, NULL}, {0, 5, NULL}};
    for (size_t i = 0; i < sizeof malformed / sizeof malformed[0]; ++i) {
        status = fresh();
        ov_client_buffer_free(malformed[i], &status);
        CHECK(status.code == 2 && status.errorBuf.len > 0);
        release(status.errorBuf);
    }
    uint8_t byte = 0;
    status = fresh();
    /* Length 2 exceeds capacity 1. The pointer is to a stack variable, so the call has to refuse
       before it tries to free that memory. */
    ov_client_buffer_free((ByteBuffer){1, 2, &byte}, &status);
    CHECK(status.code == 2 && status.errorBuf.len > 0);
    release(status.errorBuf);
}

/* The macro brings its own semicolon, so the list expands to a run of complete statements. */
#define EXPECT_LISTED(name, value) CHECK(ov_client_checksum_##name() == (value));

static void test_interface_check(void) {
    CHECK(ov_client_contract_version() == 29);
    OV_CLIENT_CHECKSUMS(EXPECT_LISTED)
}

typedef struct FreeWait {
    int table;
    uint64_t handle;
    unsigned count;
} FreeWait;

/* Matches the signature eventually expects. The >= ends the wait even if there are too many frees;
   an exact count needs its own check afterwards. */
static int freed(const void* arg) {
    const FreeWait* wait = arg;
    return rec_frees(wait->table, wait->handle) >= wait->count;
}

static void test_host_references(void) {
    CallStatus status = fresh();
    OvClientHost* host = ov_client_fn_constructor_host_new(1, &status);
    CHECK(status.code == 0 && host != NULL);
    OvClientHost* clone = ov_client_fn_clone_host(host, &status);
    /* A host clone is the same pointer with one more reference, not a second object, so each clone
       needs its own free. */
    CHECK(clone == host);
    ov_client_fn_free_host(clone, &status);
    CHECK(rec_frees(REC_HOST, 1) == 0);
    /* 1,000 method calls, each on a clone it consumes, leave the count as it was. */
    for (int i = 0; i < 1000; ++i) {
        CHECK(ov_client_fn_method_host_has_viewer(ov_client_fn_clone_host(host, &status), &status) == 0);
    }
    CHECK(status.code == 0);
    CHECK(rec_frees(REC_HOST, 1) == 0);
    /* This drops the last reference, and only now may the table see handle 1 freed, exactly once. */
    ov_client_fn_free_host(host, &status);
    CHECK(status.code == 0 && rec_frees(REC_HOST, 1) == 1);

    ov_client_fn_free_host(NULL, &status);
    CHECK(failed_with(&status, "assertion failed: !ptr.is_null()"));
}

typedef struct Race {
    OvClientHost* host;
} Race;

/* Keep CHECK out of this function: it runs on six threads at once, and the failure counter is a
   plain int. */
static void* clone_and_free(void* arg) {
    Race* race = arg;
    for (int i = 0; i < 2000; ++i) {
        /* Each round has its own status, so the threads share nothing but the host. */
        CallStatus status = fresh();
        OvClientHost* mine = ov_client_fn_clone_host(race->host, &status);
        ov_client_fn_free_host(mine, &status);
    }
    return NULL;
}

static void test_clone_free_race(void) {
    CallStatus status = fresh();
    Race race = {ov_client_fn_constructor_host_new(2, &status)};
    pthread_t threads[6];
    for (int t = 0; t < 6; ++t) pthread_create(&threads[t], NULL, clone_and_free, &race);
    /* Joining before the function returns keeps race, which lives on this stack, valid for the
       threads. */
    for (int t = 0; t < 6; ++t) pthread_join(threads[t], NULL);
    /* After 12,000 clone and free pairs the first reference is still held, so a lost increment
       would show here as an early free. */
    CHECK(rec_frees(REC_HOST, 2) == 0);
    ov_client_fn_free_host(race.host, &status);
    CHECK(rec_frees(REC_HOST, 2) == 1);
}

static void test_argument_failures(void) {
    CallStatus status = fresh();
    OvClientHost* host = ov_client_fn_constructor_host_new(3, &status);
    OvClientViewer* viewer = ov_client_fn_constructor_viewer_new(4, &status);

    /* A frame whose codec index is 3. */
    static const uint8_t frame[37] = {[12] = 3};
    status = fresh();
    /* 37 bytes is a frame with no parameter sets and no data. The codec follows the 8-byte
       sequence and 1-byte keyframe flag, at bytes 9 to 12, so a 3 in byte 12 makes it 3. */
    CHECK(ov_client_fn_method_host_send_frame(ov_client_fn_clone_host(host, &status), from_bytes(frame, 37),
                                              &status) == 0);
    CHECK(failed_with(&status, "Failed to convert arg 'frame': Invalid VideoCodec enum value: 3"));

    status = fresh();
    ov_client_fn_method_host_set_control_allowed(ov_client_fn_clone_host(host, &status), 2, &status);
    CHECK(failed_with(&status, "Failed to convert arg 'allowed': unexpected byte for Boolean"));

    static const uint8_t event[] = {0, 0, 0, 5};
    status = fresh();
    ov_client_fn_method_viewer_send_input(ov_client_fn_clone_viewer(viewer, &status), from_bytes(event, 4),
                                          &status);
    CHECK(failed_with(&status, "Failed to convert arg 'event': Invalid InputEvent enum value: 5"));

    status = fresh();
    ov_client_fn_method_viewer_set_force_relay(ov_client_fn_clone_viewer(viewer, &status), 2, &status);
    CHECK(failed_with(&status, "Failed to convert arg 'force': unexpected byte for Boolean"));

    static const uint8_t short_port[] = {0, 0, 0, 0, 1};
    status = fresh();
    /* Four zero bytes are an empty host string, which leaves one byte for the two-byte port, hence
       "1 < 2". The test frees none of the three buffers, since arguments belong to the call once
       passed. */
    ov_client_fn_method_viewer_connect(ov_client_fn_clone_viewer(viewer, &status), from_bytes(short_port, 5),
                                       text("token"), text("key"), &status);
    CHECK(
        failed_with(&status, "Failed to convert arg 'server': not enough bytes remaining in buffer (1 < 2)"));

    /* The failed calls released the references they took. */
    status = fresh();
    /* Had a failed call kept its clone, this free would not be the last one and the count would
       stay 0. */
    ov_client_fn_free_host(host, &status);
    ov_client_fn_free_viewer(viewer, &status);
    CHECK(rec_frees(REC_HOST, 3) == 1 && rec_frees(REC_VIEWER, 4) == 1);
}

static int listing_arrived(const void* arg) {
    (void)arg;
    /* Counts every recorded call, not just listings, so it relies on the rec_reset at the start of
       the test. */
    return rec_count() >= 2;
}

static int same_bytes(RecArg arg, const void* bytes, size_t len) {
    return arg.len == len && memcmp(arg.bytes, bytes, len) == 0;
}

static void test_refused_browse_reports_through_the_table(void) {
    rec_reset();
    CallStatus status = fresh();
    OvClientViewer* viewer = ov_client_fn_constructor_viewer_new(5, &status);
    /* Requests are numbered per viewer from 1, so the two calls return 1 and 2. */
    CHECK(ov_client_fn_method_viewer_browse(ov_client_fn_clone_viewer(viewer, &status), text("/docs"),
                                            &status) == 1);
    CHECK(ov_client_fn_method_viewer_browse(ov_client_fn_clone_viewer(viewer, &status), text(""), &status) ==
          2);
    CHECK(eventually(listing_arrived, NULL));
    ov_client_fn_free_viewer(viewer, &status);
    /* The free may come later than the call above, from an engine thread, so the test waits for
       it. */
    FreeWait wait = {REC_VIEWER, 5, 1};
    CHECK(eventually(freed, &wait) && rec_frees(REC_VIEWER, 5) == 1);

    static const char refusal[] = "No hay ninguna sesi\xC3\xB3n abierta";
    /* An optional string that is present: tag 1, then a four-byte length, here 30, then the text.
       Only the lowest length byte is set, so the text must stay under 256 bytes. */
    uint8_t error[64] = {1, 0, 0, 0, (uint8_t)(sizeof refusal - 1)};
    memcpy(error + 5, refusal, sizeof refusal - 1);
    for (size_t i = 0; i < 2; ++i) {
        RecCall call = rec_call(i);
        CHECK(call.table == REC_VIEWER && call.slot == 10 && call.handle == 5 && call.arg_count == 4);
        uint8_t req[4] = {0, 0, 0, 0};
        /* The two listings may arrive in either order, so the expected request number is taken
           from the path: "/docs" is 1, the empty path 2. */
        req[3] = (uint8_t)(same_bytes(call.args[1], "/docs", 5) ? 1 : 2);
        CHECK(same_bytes(call.args[0], req, 4));
        /* A zero count, meaning an empty list of entries. */
        CHECK(same_bytes(call.args[2], "\0\0\0\0", 4));
        CHECK(same_bytes(call.args[3], error, 5 + sizeof refusal - 1));
    }
    rec_reset();
}

int main(void) {
    test_buffers();
    test_interface_check();
    /* Both tables must be installed before the first object is built, since an object reports
       back, its free included, through them. The two tests above build none. */
    ov_client_fn_init_callback_vtable_hostdelegate(&rec_host_table);
    ov_client_fn_init_callback_vtable_viewerdelegate(&rec_viewer_table);
    test_host_references();
    test_clone_free_race();
    test_argument_failures();
    test_refused_browse_reports_through_the_table();
    return report();
}
