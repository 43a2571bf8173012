#include "testing/netns/udp_capture.hpp"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <system_error>

namespace ov::testing {
namespace {

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{read16(bytes, at)} << 16 | read16(bytes, at + 2);
}

// An IPv4 packet (no link header) carrying one whole UDP datagram.
std::optional<CapturedUdp> parse_udp(std::span<const std::uint8_t> packet) {
    if (packet.size() < 20 || packet[0] >> 4 != 4 || packet[9] != IPPROTO_UDP) return std::nullopt;
    const std::size_t header = (packet[0] & 0x0f) * 4u;
    const std::size_t total = read16(packet, 2);
    if (total > packet.size() || header + 8 > total) return std::nullopt;
    const std::size_t udp_length = read16(packet, header + 4);
    if (udp_length < 8 || header + udp_length > total) return std::nullopt;
    const auto payload = packet.subspan(header + 8, udp_length - 8);
    return CapturedUdp{.source = read32(packet, 12),
                       .destination = read32(packet, 16),
                       .destination_port = read16(packet, header + 2),
                       .payload = {payload.begin(), payload.end()}};
}

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

UdpCapture::UdpCapture(const std::string& link) {
    const unsigned index = if_nametoindex(link.c_str());
    if (index == 0) fail("no link " + link);
    // Protocol 0 receives nothing until bind() names the protocol and the link;
    // a socket opened for IP would see every link's packets until then.
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("packet socket");
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_IP);
    address.sll_ifindex = static_cast<int>(index);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fail("bind packet socket to " + link);
    }
}

UdpCapture::~UdpCapture() {
    ::close(fd_);
}

std::vector<CapturedUdp> UdpCapture::drain(std::chrono::milliseconds quiet) {
    std::vector<CapturedUdp> seen;
    std::array<std::uint8_t, 65536> buffer{};
    pollfd waiting{.fd = fd_, .events = POLLIN, .revents = 0};
    while (::poll(&waiting, 1, static_cast<int>(quiet.count())) > 0) {
        sockaddr_ll from{};
        socklen_t from_size = sizeof from;
        const ssize_t got =
            ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got < 0) fail("receive on packet socket");
        if (from.sll_pkttype == PACKET_OUTGOING) continue;
        if (auto datagram = parse_udp(std::span(buffer.data(), static_cast<std::size_t>(got)))) {
            seen.push_back(std::move(*datagram));
        }
    }
    return seen;
}

}  // namespace ov::testing
