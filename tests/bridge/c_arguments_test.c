/* The argument texts and limits of the Host, Viewer and top-level exports,
 * driven from C through libov_client.so. */
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "c_checks.h"
#include "recording_table.h"

/* A growing nested-form buffer. */
typedef struct Nested {
    /* The writers below do not check for room, so the contents must stay under this size. The
       largest list here is 101 paths of 12 characters: 4 + 101 * (4 + 12) = 1620 bytes. */
    uint8_t bytes[16384];
    size_t len;
} Nested;

static void put_u32(Nested* n, uint32_t value) {
    /* Most significant byte first: 101 is written as 0, 0, 0, 101. */
    for (int shift = 24; shift >= 0; shift -= 8) n->bytes[n->len++] = (uint8_t)(value >> shift);
}
static void put_u16(Nested* n, uint16_t value) {
    n->bytes[n->len++] = (uint8_t)(value >> 8);
    n->bytes[n->len++] = (uint8_t)value;
}
/* The length counts bytes and leaves out the terminating NUL, which is not written either. */
static void put_text(Nested* n, const char* value) {
    put_u32(n, (uint32_t)strlen(value));
    memcpy(n->bytes + n->len, value, strlen(value));
    n->len += strlen(value);
}
static void put_bytes(Nested* n, uint8_t fill, size_t count) {
    put_u32(n, (uint32_t)count);
    memset(n->bytes + n->len, fill, count);
    n->len += count;
}
static ByteBuffer buffer_of(const Nested* n) {
    return from_bytes(n->bytes, (int32_t)n->len);
}

/* Writes host, port and fingerprint in the order the reader expects. With a 64-digit fingerprint
   that is 4 + 9 + 2 + 4 + 64 = 83 bytes. */
static ByteBuffer server_info(uint16_t port, const char* fingerprint) {
    Nested n = {.len = 0};
    put_text(&n, "127.0.0.1");
    put_u16(&n, port);
    put_text(&n, fingerprint);
    return buffer_of(&n);
}

/* The length in front always matches the bytes that follow, so a wrong `len` gets through decoding
   and reaches the export's own check of the key size. */
static ByteBuffer key_of(size_t len) {
    Nested n = {.len = 0};
    put_bytes(&n, 7, len);
    return buffer_of(&n);
}

/* With a count of 0 the result is just four zero bytes, a valid empty list. */
static ByteBuffer paths(size_t count, const char* path) {
    Nested n = {.len = 0};
    put_u32(&n, (uint32_t)count);
    for (size_t i = 0; i < count; ++i) put_text(&n, path);
    return buffer_of(&n);
}

/* 64 hex digits for 32 bytes. Since all digits are equal, adding 1 or 2 to the pointer gives a
   valid string that is one or two digits shorter. */
static const char fingerprint64[] = "0000000000000000000000000000000000000000000000000000000000000000";

static void test_top_level_functions(void) {
    CallStatus status = fresh();
    static const char version[] = "0.1.0 (protocolo 4)";
    /* sizeof includes the terminating NUL, which is not part of the returned text. */
    CHECK(holds(ov_client_fn_func_core_version(&status), version, sizeof version - 1));

    /* Several codes appear with both flags because the flag picks the key: 0x45 gives 0x48 without
       it and 0x53 with it. Codes without a mapping give 0 and are not an error. */
    static const struct {
        uint16_t scan;
        int8_t extended;
        uint16_t hid;
    } scans[] = {{0x45, 0, 0x48}, {0x45, 1, 0x53}, {0x1C, 0, 0x28}, {0x1C, 1, 0x58},
                 {0x37, 0, 0x55}, {0x37, 1, 0x46}, {0x00, 0, 0},    {0x00, 1, 0},
                 {0x71, 0, 0},    {0x71, 1, 0},    {0x1E, 0, 0x04}, {0x5C, 1, 0xE7}};
    for (size_t i = 0; i < sizeof scans / sizeof scans[0]; ++i) {
        CHECK(ov_client_fn_func_hid_from_windows_scancode(scans[i].scan, scans[i].extended, &status) ==
              scans[i].hid);
    }
    CHECK(status.code == 0);
    /* The flag crosses as a byte that must be 0 or 1. A 2 fails while the argument is converted,
       and the returned 0 is told apart from an unmapped code only by the status. */
    CHECK(ov_client_fn_func_hid_from_windows_scancode(0x1E, 2, &status) == 0);
    CHECK(failed_with(&status, "Failed to convert arg 'extended': unexpected byte for Boolean"));

    status = fresh();
    ByteBuffer key = ov_client_fn_func_generate_identity_key(&status);
    /* Two keys of 32 bytes, each with its four-byte length: 2 * 36 = 72. */
    CHECK(status.code == 0 && key.len == 72);
    /* The first 36 bytes are the secret with its length already in front, so they can be passed on
       unchanged. The result must equal the second half. */
    ByteBuffer public_key = ov_client_fn_func_identity_public_key(from_bytes(key.data, 36), &status);
    CHECK(status.code == 0 && holds(public_key, key.data + 36, 36));
    /* Released only now, because the comparison above still reads the public half from it. */
    release(key);

    /* Lengths of 31 and 33 lie on either side of the only accepted size. Both decode correctly and
       are then refused with a declared error. */
    CHECK(ov_client_fn_func_identity_public_key(key_of(31), &status).len == 0);
    CHECK(declared(&status, 1, "la clave debe tener 32 bytes"));
    CHECK(ov_client_fn_func_identity_public_key(key_of(33), &status).len == 0);
    CHECK(declared(&status, 1, "la clave debe tener 32 bytes"));
    /* Announces 32 bytes but holds one, so decoding itself fails. That is reported as an
       unexpected failure that names the argument, not as a declared error. */
    static const uint8_t cut_secret[] = {0, 0, 0, 32, 1};
    ov_client_fn_func_identity_public_key(from_bytes(cut_secret, 5), &status);
    CHECK(failed_with(&status,
                      "Failed to convert arg 'secret': not enough bytes remaining in buffer (1 < 32)"));

    status = fresh();
    ByteBuffer info = ov_client_fn_func_network_info(&status);
    /* The cards depend on the machine, so only the minimum is checked: a four-byte count and the
       one-byte tag of the gateway. */
    CHECK(status.code == 0 && info.len >= 5);
    release(info);
}

static void test_host_start_arguments(void) {
    CallStatus status = fresh();
    OvClientHost* host = ov_client_fn_constructor_host_new(30, &status);
    /* Each row has one thing wrong and the rest valid, so the message shows which check refused
       it. */
    static const struct {
        const char* fingerprint;
        size_t secret;
        size_t key;
        /* Either 0 or 1: how many API keys the list holds. */
        int keys;
        const char* message;
    } cases[] = {
        {"abc", 32, 32, 1, "fingerprint is not hex: Odd number of digits"},
        {fingerprint64, 31, 32, 1, "identity_secret: debe tener 32 bytes"},
        {fingerprint64, 33, 32, 1, "identity_secret: debe tener 32 bytes"},
        {fingerprint64, 32, 31, 1, "api_keys: debe tener 32 bytes"},
        {fingerprint64, 32, 32, 0, "faltan las claves de la API"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        Nested keys = {.len = 0};
        /* The count is written even for an empty list, which then has nothing after it. */
        put_u32(&keys, (uint32_t)cases[i].keys);
        if (cases[i].keys) put_bytes(&keys, 1, cases[i].key);
        /* The call uses up the clone, also when it fails. The single free after the loop therefore
           has to bring the delegate's frees to exactly one. */
        ov_client_fn_method_host_start(ov_client_fn_clone_host(host, &status),
                                       server_info(1, cases[i].fingerprint), text("device"),
                                       key_of(cases[i].secret), buffer_of(&keys), text("issuer"), &status);
        CHECK(declared(&status, 1, cases[i].message));
    }
    ov_client_fn_free_host(host, &status);
    CHECK(rec_frees(REC_HOST, 30) == 1);
}

/* A UDP port on loopback that never answers, so that a connection attempt
 * stays under way for the whole test. */
static int silent_port(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    /* The port is left at zero, so bind() picks a free one and getsockname() reads it back. */
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof address) != 0 ||
        getsockname(fd, (struct sockaddr*)&address, &size) != 0) {
        /* Without a port the viewer tests cannot run, so the program stops here. */
        abort();
    }
    *port = ntohs(address.sin_port);
    /* The caller must keep the descriptor open while connecting and close it afterwards. As long
       as the socket is bound, datagrams are taken in silently instead of being answered with a
       port-unreachable error. */
    return fd;
}

static int viewer_freed(void) {
    /* Polls every millisecond for up to about ten seconds, since a connection attempt under way
       may let go of the delegate only after the free call has returned. */
    for (int i = 0; i < 10000 && rec_frees(REC_VIEWER, 31) == 0; ++i) {
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    /* Compares with 1 so that both a timeout and a second free count as failures. */
    return rec_frees(REC_VIEWER, 31) == 1;
}

static void test_viewer_arguments(void) {
    uint16_t port = 0;
    int fd = silent_port(&port);
    CallStatus status = fresh();
    OvClientViewer* viewer = ov_client_fn_constructor_viewer_new(31, &status);
/* Takes a new reference each time it is used, because every method call uses up the one it is
   given. */
#define VIEWER ov_client_fn_clone_viewer(viewer, &status)

    /* Even an empty list is refused for lack of a session, so that check comes before the work on
       the list. */
    ov_client_fn_method_viewer_send_files(VIEWER, paths(0, ""), &status);
    CHECK(declared(&status, 1, "No hay ninguna sesi\xC3\xB3n abierta"));
    ov_client_fn_method_viewer_download(VIEWER, paths(1, "a"), text("/tmp"), &status);
    CHECK(declared(&status, 1, "No hay ninguna sesi\xC3\xB3n abierta"));

    /* 32 pairs of digits and 31 colons make 95 characters, and the NUL fills the array. */
    char with_colons[96] = "";
    for (int i = 0; i < 32; ++i) strcat(with_colons, i ? ":00" : "00");
    /* No session key exists yet in any row, but only the last one reports it: the fingerprint is
       checked first, then the host key, then the session key. The rows with colons get past the
       fingerprint check, which shows that separators are accepted. */
    const struct {
        const char* fingerprint;
        size_t key;
        const char* message;
    } cases[] = {
        {fingerprint64 + 1, 32, "fingerprint is not hex: Odd number of digits"},
        {"0000000000000000000000000000000000000000000000000000000000000000f", 32,
         "fingerprint is not hex: Odd number of digits"},
        {fingerprint64 + 2, 32, "fingerprint must be 32 bytes (SHA-256)"},
        {with_colons, 31, "host_key: debe tener 32 bytes"},
        {with_colons, 33, "host_key: debe tener 32 bytes"},
        {with_colons, 32, "falta new_session_key()"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ov_client_fn_method_viewer_connect(VIEWER, server_info(port, cases[i].fingerprint), text("token"),
                                           key_of(cases[i].key), &status);
        CHECK(declared(&status, 1, cases[i].message));
    }

    /* A four-byte length and 32 bytes of key. */
    ByteBuffer session_key = ov_client_fn_method_viewer_new_session_key(VIEWER, &status);
    CHECK(status.code == 0 && session_key.len == 36);
    release(session_key);
    /* The same kind of call now succeeds although nobody answers on the port, so it does not wait
       for the peer. The session it opens lets the calls below reach their later checks. */
    ov_client_fn_method_viewer_connect(VIEWER, server_info(port, fingerprint64), text("token"), key_of(32),
                                       &status);
    CHECK(status.code == 0);

    /* 101 paths fail on the count. Exactly 100 pass it and fail on the first unreadable file
       instead, which pins the limit. */
    ov_client_fn_method_viewer_send_files(VIEWER, paths(101, "/nonexistent"), &status);
    CHECK(declared(&status, 1, "Puedes enviar hasta 100 archivos a la vez"));
    ov_client_fn_method_viewer_send_files(VIEWER, paths(100, "/nonexistent"), &status);
    CHECK(declared(&status, 1, "No se ha podido leer uno de los archivos"));
    ov_client_fn_method_viewer_download(VIEWER, paths(101, "a"), text("/tmp"), &status);
    CHECK(declared(&status, 1, "Puedes descargar hasta 100 archivos a la vez"));
    /* 100 names pass the count check, so the blank folder is what gets refused. */
    ov_client_fn_method_viewer_download(VIEWER, paths(100, "a"), text("  "), &status);
    CHECK(declared(&status, 1, "No se ha podido crear la carpeta de descargas"));

    /* The secret was used up by the connect. */
    ov_client_fn_method_viewer_connect(VIEWER, server_info(port, fingerprint64), text("token"), key_of(32),
                                       &status);
    CHECK(declared(&status, 1, "falta new_session_key()"));
#undef VIEWER
    ov_client_fn_free_viewer(viewer, &status);
    CHECK(status.code == 0 && viewer_freed());
    /* Closed last, so the port stays silent until the viewer's delegate has been freed. */
    close(fd);
}

int main(void) {
    /* The tables are registered before any object is built, since the delegates' frees checked by
       the tests are recorded through them. */
    ov_client_fn_init_callback_vtable_hostdelegate(&rec_host_table);
    ov_client_fn_init_callback_vtable_viewerdelegate(&rec_viewer_table);
    test_top_level_functions();
    test_host_start_arguments();
    test_viewer_arguments();
    /* The result of the checks becomes the exit status of the program. */
    return report();
}
