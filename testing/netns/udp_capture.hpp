#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::testing {

// One IPv4 UDP datagram seen on a link.
struct CapturedUdp {
    std::uint32_t source = 0;  // addresses as numbers, most significant byte first
    std::uint32_t destination = 0;
    std::uint16_t destination_port = 0;
    std::vector<std::uint8_t> payload;
};

// Records the IPv4 UDP datagrams that arrive on one link, in arrival order,
// through a packet socket (needs CAP_NET_RAW, which a private namespace gives).
class UdpCapture {
public:
    // Throws std::system_error when the link or the socket cannot be had.
    explicit UdpCapture(const std::string& link);
    ~UdpCapture();
    UdpCapture(const UdpCapture&) = delete;
    UdpCapture& operator=(const UdpCapture&) = delete;

    // Everything that arrived since the last call, waiting until nothing new
    // has come for `quiet`.
    std::vector<CapturedUdp> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

private:
    int fd_ = -1;
};

}  // namespace ov::testing
