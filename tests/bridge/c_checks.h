/* Small helpers for the C programs that drive libov_client.so. */
#ifndef OV_TEST_C_CHECKS_H
#define OV_TEST_C_CHECKS_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ov_client.h"

/* Counts failed checks in one counter per program and wraps the buffer calls, so a test can build
   an input, hand it over and compare what comes back. fresh supplies the zeroed status that each
   call writes into. holds, failed_with and declared free what they compare, so a caller must not
   touch that buffer afterwards. main returns the value of report, which turns the counter into an
   exit code. */
static int failures;

/* A failed check is counted and the test goes on. The do/while wrapper makes the macro a single
   statement, so it also works after an if without braces. */
#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

static inline CallStatus fresh(void) {
    CallStatus status = {0, {0, 0, NULL}};
    return status;
}

static inline ByteBuffer from_bytes(const void* bytes, int32_t len) {
    CallStatus status = fresh();
    ByteSlice slice = {len, (const uint8_t*)bytes};
    ByteBuffer buffer = ov_client_buffer_from_bytes(slice, &status);
    /* Without its input buffer a test has nothing to check, so this stops the program instead of
       counting a failure. */
    if (status.code != 0) abort();
    return buffer;
}

static inline ByteBuffer text(const char* value) {
    return from_bytes(value, (int32_t)strlen(value));
}

static inline void release(ByteBuffer buffer) {
    CallStatus status = fresh();
    ov_client_buffer_free(buffer, &status);
    CHECK(status.code == 0);
}

/* Whether a buffer holds exactly `len` bytes equal to `bytes`; frees it. */
static inline int holds(ByteBuffer buffer, const void* bytes, size_t len) {
    /* An empty buffer may have null data, so memcmp is skipped when len is 0. */
    int same = buffer.len == len && (len == 0 || memcmp(buffer.data, bytes, len) == 0);
    release(buffer);
    return same;
}

/* Whether a call failed with code 2 and exactly `expected`; frees the text. */
static inline int failed_with(CallStatus* status, const char* expected) {
    int same = status->code == OV_CLIENT_CALL_UNEXPECTED && status->errorBuf.len == strlen(expected) &&
               memcmp(status->errorBuf.data, expected, strlen(expected)) == 0;
    if (!same) {
        fprintf(stderr, "  status %d: %.*s\n  expected: %s\n", status->code, (int)status->errorBuf.len,
                status->errorBuf.data ? (const char*)status->errorBuf.data : "", expected);
    }
    /* The status still holds the freed pointer afterwards; assign fresh() before using it again. */
    release(status->errorBuf);
    return same;
}

/* Whether a call failed with code 1 and the CoreError `kind` (1 invalid
 * argument, 2 network) carrying `message`; frees the error. */
static inline int declared(CallStatus* status, int kind, const char* message) {
    const size_t len = strlen(message);
    /* Kind and message length are four-byte big-endian numbers: kind 2 with "x" gives 0 0 0 2 0 0
       0 1 'x'. The message must fit in the 248 bytes left. */
    uint8_t expected[256] = {
        0,           0, 0, (uint8_t)kind, (uint8_t)(len >> 24), (uint8_t)(len >> 16), (uint8_t)(len >> 8),
        (uint8_t)len};
    memcpy(expected + 8, message, len);
    int same = status->code == OV_CLIENT_CALL_ERROR && status->errorBuf.len == 8 + len &&
               memcmp(status->errorBuf.data, expected, 8 + len) == 0;
    if (!same) {
        fprintf(stderr, "  status %d: %.*s\n  expected: %s\n", status->code, (int)status->errorBuf.len,
                status->errorBuf.data ? (const char*)status->errorBuf.data : "", message);
    }
    release(status->errorBuf);
    *status = fresh();
    return same;
}

static inline int report(void) {
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    puts("all checks passed");
    return 0;
}

#endif
