/*
 * Wipes and frees the buffers GnuTLS hands out, and turns its error codes into the project's
 * errors.
 */
#include "proto/tls/gnutls_handles.hpp"

#include <sodium.h>

namespace ov::proto::gnutls {

Datum::~Datum() {
    if (datum_.data == nullptr) return;
    sodium_memzero(datum_.data, datum_.size);
    gnutls_free(datum_.data);
}

Error error(std::string what, int code) {
    return Error(std::move(what), Error(gnutls_strerror(code)));
}

}  // namespace ov::proto::gnutls
