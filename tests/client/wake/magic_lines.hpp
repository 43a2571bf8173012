#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/wake/ipv4_address.hpp"
#include "client/wake/mac_address.hpp"
#include "testing/netns/udp_capture.hpp"

// Captured datagrams as one line each, so that tests compare what went on
// the wire with what they expect in a readable form.
namespace ov::client::testing {

inline std::vector<std::uint8_t> wake_payload(const MacAddress& mac) {
    std::vector<std::uint8_t> payload(6, 0xff);
    for (int i = 0; i < 16; ++i) payload.insert(payload.end(), mac.begin(), mac.end());
    return payload;
}

// "source > destination:port magic <mac>" for a well-formed magic packet,
// "... <n> other bytes" for anything else.
inline std::string describe(const ov::testing::CapturedUdp& datagram) {
    std::string payload = std::to_string(datagram.payload.size()) + " other bytes";
    if (datagram.payload.size() == 102) {
        MacAddress mac{};
        std::copy_n(datagram.payload.begin() + 6, mac.size(), mac.begin());
        if (datagram.payload == wake_payload(mac)) payload = "magic " + mac_text(mac);
    }
    return ipv4_text(datagram.source) + " > " + ipv4_text(datagram.destination) + ":" +
           std::to_string(datagram.destination_port) + " " + payload;
}

inline std::vector<std::string> describe(const std::vector<ov::testing::CapturedUdp>& captured) {
    std::vector<std::string> lines;
    for (const auto& datagram : captured) lines.push_back(describe(datagram));
    return lines;
}

// What one sending address puts on the wire in the three rounds.
inline std::vector<std::string> expected_from(const std::string& source, const std::string& directed,
                                              const std::vector<std::string>& macs) {
    std::vector<std::string> lines;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& mac : macs) {
            for (const std::string& destination : {directed, std::string("255.255.255.255")}) {
                for (const char* port : {":9", ":7"}) {
                    lines.push_back(source + " > " + destination + port + " magic " + mac);
                }
            }
        }
    }
    return lines;
}

}  // namespace ov::client::testing
