// Lifts arbitrary bytes as every type the C interface carries; whatever
// lifts must lower back to exactly the same bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/byte_buffer.hpp"
#include "bridge/codec/convert.hpp"
#include "bridge/codec/lift_error.hpp"

namespace {

template <class T>
void check_round_trip(std::span<const std::uint8_t> bytes) {
    T value;
    try {
        value = ov::bridge::lift_bytes<T>(bytes);
    } catch (const ov::bridge::LiftError&) {
        return;
    }
    ByteBuffer lowered = ov::bridge::lower(value);
    // Floats may hold NaN payloads that compare unequal but keep their bits,
    // so the bytes are compared, not the values.
    if (lowered.len != bytes.size() ||
        (lowered.len != 0 && std::memcmp(lowered.data, bytes.data(), lowered.len) != 0)) {
        std::abort();
    }
    ov::bridge::buffer_release(lowered);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    check_round_trip<ov::proto::InputEvent>(bytes);
    check_round_trip<ov::proto::VideoFrame>(bytes);
    check_round_trip<ov::client::ServerInfo>(bytes);
    check_round_trip<std::vector<ov::proto::VideoCodec>>(bytes);
    check_round_trip<std::vector<ov::proto::DisplayInfo>>(bytes);
    check_round_trip<std::vector<ov::proto::Resolution>>(bytes);
    check_round_trip<std::vector<ov::proto::RemoteEntry>>(bytes);
    check_round_trip<std::vector<std::string>>(bytes);
    check_round_trip<std::vector<std::vector<std::uint8_t>>>(bytes);
    check_round_trip<std::vector<std::uint8_t>>(bytes);
    check_round_trip<std::vector<float>>(bytes);
    check_round_trip<std::optional<std::string>>(bytes);
    check_round_trip<ov::client::NetworkInfo>(bytes);
    check_round_trip<ov::client::CoreError>(bytes);
    return 0;
}
