/*
 * Broadcasts Wake-on-LAN packets over UDP from each suitable local IPv4 address. The targets and
 * senders are worked out once, before the first round; each round then opens a fresh socket per
 * sender and sends every target's packet to two broadcast addresses on each port. Failures lower
 * the returned count and do not stop the run. With one sender and one target, three rounds of two
 * destinations and two ports give at most 12.
 */
#include "client/wake/magic_sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "client/wake/interfaces.hpp"
#include "client/wake/magic_packet.hpp"
#include "client/wake/unique_fd.hpp"
#include "client/wake/wake_targets.hpp"

namespace ov::client {
namespace {

constexpr std::uint32_t limited_broadcast = 0xffffffff;

sockaddr_in socket_address(std::uint32_t address, std::uint16_t port) {
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_addr.s_addr = htonl(address);
    socket_address.sin_port = htons(port);
    return socket_address;
}

// A UDP socket bound to `source` that may send to broadcast addresses, or
// none when the system refuses either step.
UniqueFd broadcast_socket(const Ipv4Address& source) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return socket;
    // Port 0 lets the system choose the source port; binding to the address fixes the source
    // address of the datagrams.
    const sockaddr_in local = socket_address(source.address, 0);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return {};
    const int enable = 1;
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &enable, sizeof enable) != 0) return {};
    return socket;
}

std::size_t send_from(const Ipv4Address& source, std::span<const MacAddress> targets) {
    const UniqueFd socket = broadcast_socket(source);
    if (!socket) return 0;
    std::size_t sent = 0;
    for (const MacAddress& target : targets) {
        const MagicPacket packet = magic_packet(target);
        for (const std::uint32_t destination : {source.directed_broadcast(), limited_broadcast}) {
            for (const std::uint16_t port : magic_packet_ports) {
                const sockaddr_in remote = socket_address(destination, port);
                const auto result = ::sendto(socket.get(), packet.data(), packet.size(), 0,
                                             reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
                if (result == static_cast<ssize_t>(packet.size())) ++sent;
            }
        }
    }
    return sent;
}

}  // namespace

std::vector<Ipv4Address> magic_packet_senders() {
    std::vector<Ipv4Address> senders;
    auto interfaces = list_interfaces();
    // A failed listing looks the same to the caller as having no senders: the result is empty and
    // nothing is sent.
    if (!interfaces.ok()) return senders;
    for (const NetInterface& interface : *interfaces) {
        if (!interface.up || interface.loopback) continue;
        for (const Ipv4Address& address : interface.ipv4) {
            // A /31 or /32 network has no broadcast address of its own; for a /32,
            // `directed_broadcast` would return the sender's own address.
            if (address.is_link_local() || address.prefix >= 31) continue;
            senders.push_back(address);
        }
    }
    return senders;
}

std::size_t send_magic_packets(std::span<const MacAddress> macs) {
    const std::vector<MacAddress> targets = wake_targets(macs);
    const std::vector<Ipv4Address> senders = magic_packet_senders();
    std::size_t sent = 0;
    for (int round = 0; round < magic_packet_rounds; ++round) {
        if (round > 0) std::this_thread::sleep_for(magic_packet_pause);
        for (const Ipv4Address& source : senders) sent += send_from(source, targets);
    }
    return sent;
}

}  // namespace ov::client
