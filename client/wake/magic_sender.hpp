#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "client/wake/ipv4_address.hpp"
#include "client/wake/mac_address.hpp"

namespace ov::client {

// Each magic packet goes out in this many rounds, with this pause before every
// round but the first.
inline constexpr int magic_packet_rounds = 3;
inline constexpr std::chrono::milliseconds magic_packet_pause{300};

// The UDP ports every magic packet is sent to, in order.
inline constexpr std::uint16_t magic_packet_ports[] = {9, 7};

// The local IPv4 addresses magic packets are sent from, in the system's
// order: those of every interface that is up and is not a loopback interface,
// except link-local addresses and those with a prefix of 31 or 32.
std::vector<Ipv4Address> magic_packet_senders();

// Broadcasts a magic packet for every computer the request targets (see
// `wake_targets`) from every sending address: to that address's directed
// broadcast, then to 255.255.255.255, each to port 9 and then port 7, in
// `magic_packet_rounds` rounds. Returns how many datagrams the system
// accepted; sockets that cannot be set up and failed sends are skipped. Sleeps
// between rounds (about 600 ms in all), so it belongs on a blocking thread.
std::size_t send_magic_packets(std::span<const MacAddress> macs);

}  // namespace ov::client
