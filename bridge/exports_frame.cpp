// The exports of the call frame itself: buffers and the interface check.
#include <limits>

#include "bridge/byte_buffer.hpp"
#include "bridge/export_frame.hpp"
#include "bridge/ov_client.h"

namespace {
constexpr std::uint32_t contract_version = 29;
}

extern "C" {

ByteBuffer ov_client_buffer_from_bytes(ByteSlice bytes, CallStatus* status) {
    return ov::bridge::call(status, [&] {
        // The length is signed, so this must come before the cast below, which would turn -1 into
        // a huge size.
        if (bytes.len < 0) throw std::runtime_error("bytes length negative or overflowed");
        // A null pointer with length 0 passes as an empty slice.
        if (bytes.data == nullptr && bytes.len != 0)
            throw std::runtime_error("bytes data is null but len is not 0");
        return ov::bridge::buffer_copy(std::span{bytes.data, static_cast<std::size_t>(bytes.len)});
    });
}

void ov_client_buffer_free(ByteBuffer buf, CallStatus* status) {
    ov::bridge::call(status, [&] {
        // The fields come from the caller, so they are checked before the release. A fault gives
        // status 2 and leaves the buffer unreleased.
        if (auto fault = ov::bridge::buffer_fault(buf)) throw std::runtime_error(std::string(*fault));
        ov::bridge::buffer_release(buf);
    });
}

uint32_t ov_client_contract_version(void) {
    return contract_version;
}

#define OV_CLIENT_DEFINE_CHECKSUM(name, value) \
    uint16_t ov_client_checksum_##name(void) { \
        return value;                          \
    }
// Expands to one exported function per entry: a pair (foo, 7) would define
// `ov_client_checksum_foo` returning 7.
OV_CLIENT_CHECKSUMS(OV_CLIENT_DEFINE_CHECKSUM)
#undef OV_CLIENT_DEFINE_CHECKSUM
}
