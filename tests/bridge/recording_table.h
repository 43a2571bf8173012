/* A callback table for both delegate interfaces that records every call
 * byte for byte, answers as a test tells it, and counts free entries per
 * handle. Written in C, as an application's table would be. */
#ifndef OV_TEST_RECORDING_TABLE_H
#define OV_TEST_RECORDING_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "ov_client.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { REC_HOST = 0, REC_VIEWER = 1, REC_MAX_ARGS = 6, REC_MAX_HANDLE = 4096 };

/* One argument as it arrived: a buffer's bytes, or a scalar big-endian. */
typedef struct RecArg {
    uint8_t* bytes;
    size_t len;
} RecArg;

typedef struct RecCall {
    int table;
    int slot;
    uint64_t handle;
    int arg_count;
    RecArg args[REC_MAX_ARGS];
} RecCall;

extern const HostDelegateVTable rec_host_table;
extern const ViewerDelegateVTable rec_viewer_table;

/* Forgets every call and answer (free counts stay). */
void rec_reset(void);
size_t rec_count(void);
/* A copy of call `index`; its bytes stay valid until rec_reset. */
RecCall rec_call(size_t index);
unsigned rec_frees(int table, uint64_t handle);

/* How every method entry answers from now on: the status code and its
 * error text (code 0: success). */
void rec_answer_status(int8_t code, const char* error_text);
/* The byte the two boolean questions write. */
void rec_answer_bool(int8_t byte);
/* The bytes of the buffer the two folder questions return (an encoded
 * optional string; at first and after rec_reset the absent one); null: the
 * all-zero buffer. */
void rec_answer_folder(const uint8_t* bytes, size_t len);

#ifdef __cplusplus
}
#endif

#endif
