/* One host/viewer session run entirely through the C exports. */
#ifndef OV_TEST_SESSION_DRIVER_H
#define OV_TEST_SESSION_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SessionSetup {
    const char* server_host;
    uint16_t server_port;
    const char* server_fingerprint;
    /* Registers the host under `host_remote_id`. */
    const char* device_token;
    const char* host_remote_id;
    /* The key that signs session tokens (32 bytes). */
    const uint8_t* api_key;
    /* The session token the web service would grant; freed with free(). */
    char* (*grant)(const uint8_t viewer_key[32], const uint8_t host_key[32], void* context);
    void* context;
    /* Whether the session also sends a file and downloads one. */
    int with_files;
} SessionSetup;

/* Starts a host, connects a viewer to it and checks what crosses (frames,
 * input, clipboard, and with `with_files` an upload and a download); frees
 * both objects and checks that each callback handle is freed once. Returns
 * the number of failed checks. */
int run_session(const SessionSetup* setup, uint64_t host_handle, uint64_t viewer_handle);

#ifdef __cplusplus
}
#endif

#endif
