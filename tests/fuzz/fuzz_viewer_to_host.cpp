// Decodes arbitrary bytes as a ViewerToHost and checks that whatever decodes round-trips.
#include "tests/fuzz/wire_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ov::proto::fuzz::check_round_trip<ov::proto::ViewerToHost>(data, size);
    return 0;
}
