/*
 * Runs sodium_init behind a function-local static, so concurrent first callers wait for it, and
 * aborts the process on failure.
 */
#include "proto/crypto/sodium.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace ov::proto {

void ensure_sodium() {
    static const bool ready = [] {
        // A result of 1 means already initialised, so only a negative one is a failure.
        if (sodium_init() < 0) {
            std::fputs("orvane: libsodium could not be initialised\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

}  // namespace ov::proto
