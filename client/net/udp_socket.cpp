/*
 * Wraps a non-blocking UDP socket that moves datagrams in batches, through segmentation offload
 * where the system has it. A send hands over a train of equal packets as one buffer and falls back
 * to separate datagrams when offload is refused. A receive reads several messages at once, splits
 * coalesced ones and passes each datagram to the handler with its sender and the local address it
 * reached. That local address can be given back to send as the source, so replies leave from the
 * address the peer used.
 */
#include "client/net/udp_socket.hpp"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <asio/ip/v6_only.hpp>

#include <array>
#include <cerrno>
#include <cstring>

namespace ov::client {
namespace {

// Together with max_datagram this fixes the receive memory: 32 slots of 64 KiB, 2 MiB per socket.
constexpr std::size_t batch_messages = 32;
// Large enough for the biggest UDP payload and for a coalesced train, so a message is not cut
// short.
constexpr std::size_t max_datagram = 64 * 1024;
constexpr int socket_buffer_bytes = 8 * 1024 * 1024;

void enlarge_buffer(int fd, int force_option, int option) {
    // The forcing variant passes rmem_max/wmem_max when we may; otherwise take what is allowed.
    if (setsockopt(fd, SOL_SOCKET, force_option, &socket_buffer_bytes, sizeof socket_buffer_bytes) != 0) {
        // The result is ignored: a smaller buffer still works, it only overflows sooner.
        setsockopt(fd, SOL_SOCKET, option, &socket_buffer_bytes, sizeof socket_buffer_bytes);
    }
}

Error errno_error(const char* what, int code) {
    // The outer error names the operation and the inner one gives the system's reason.
    return Error(what, Error(std::strerror(code)));
}

// Room for a segment size (GSO on send, GRO on receive) and a packet-info
// message of either address family.
constexpr std::size_t control_bytes = CMSG_SPACE(sizeof(int)) + CMSG_SPACE(sizeof(in6_pktinfo));
// The alignment is needed because the bytes are accessed through cmsghdr pointers.
struct alignas(cmsghdr) ControlBuffer {
    std::array<char, control_bytes> bytes{};
};

// Writes one control message at cm, adds its padded size to the total and returns where the next
// one goes. cmsg_len leaves out the trailing padding, while the total includes it. The caller must
// have room left in the buffer.
template <class T>
cmsghdr* put_control(msghdr& msg, cmsghdr* cm, int level, int type, const T& value) {
    cm->cmsg_level = level;
    cm->cmsg_type = type;
    cm->cmsg_len = CMSG_LEN(sizeof value);
    std::memcpy(CMSG_DATA(cm), &value, sizeof value);
    msg.msg_controllen += CMSG_SPACE(sizeof value);
    return reinterpret_cast<cmsghdr*>(reinterpret_cast<char*>(cm) + CMSG_SPACE(sizeof value));
}

// Adds the segment size (when nonzero) and the source address (when
// specified) to an outgoing message.
void set_control(msghdr& msg, ControlBuffer& buffer, const asio::ip::address& from, std::uint16_t segment) {
    msg.msg_control = buffer.bytes.data();
    msg.msg_controllen = 0;
    auto* cm = reinterpret_cast<cmsghdr*>(buffer.bytes.data());
    // The kernel expects a 16-bit value for this option, which is the type segment already has.
    if (segment != 0) cm = put_control(msg, cm, SOL_UDP, UDP_SEGMENT, segment);
    if (from.is_v4() && !from.is_unspecified()) {
        in_pktinfo info{};
        // For sending, this field selects the source address. The interface index stays zero,
        // which leaves the interface to routing.
        info.ipi_spec_dst.s_addr = htonl(from.to_v4().to_uint());
        put_control(msg, cm, IPPROTO_IP, IP_PKTINFO, info);
    } else if (from.is_v6() && !from.is_unspecified()) {
        in6_pktinfo info{};
        const auto bytes = from.to_v6().to_bytes();
        std::memcpy(&info.ipi6_addr, bytes.data(), bytes.size());
        // A link-local source is ambiguous without its interface; a scope of zero leaves the
        // choice to the system.
        info.ipi6_ifindex = from.to_v6().scope_id();
        put_control(msg, cm, IPPROTO_IPV6, IPV6_PKTINFO, info);
    }
    // With neither option wanted, the message carries no control data at all.
    if (msg.msg_controllen == 0) msg.msg_control = nullptr;
}

// An IPv4 peer of a dual-stack socket appears as an IPv4-mapped IPv6
// address; the engine keeps it as the IPv4 address it is.
asio::ip::address unmapped(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

// The local address a received message arrived on, if the system said.
asio::ip::address arrival_address(const cmsghdr* cm) {
    // The caller passes only the two packet-info types, so whatever is not IPv4 here is IPv6.
    if (cm->cmsg_level == IPPROTO_IP && cm->cmsg_type == IP_PKTINFO) {
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(cm), sizeof info);
        return asio::ip::address_v4(ntohl(info.ipi_addr.s_addr));
    }
    in6_pktinfo info{};
    std::memcpy(&info, CMSG_DATA(cm), sizeof info);
    asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), &info.ipi6_addr, bytes.size());
    asio::ip::address_v6 address(bytes);
    // Keeps the interface with the address, so that set_control can name it again for a reply.
    if (address.is_link_local()) address.scope_id(info.ipi6_ifindex);
    return unmapped(address);
}

}  // namespace

Result<UdpSocket> UdpSocket::bind(asio::any_io_executor executor, const asio::ip::udp::endpoint& local) {
    asio::ip::udp::socket socket(executor);
    asio::error_code ec;
    socket.open(local.protocol(), ec);
    // A socket on every IPv6 address takes IPv4 peers too.
    if (!ec && local.address().is_v6() && local.address().is_unspecified()) {
        // Has to come before bind, as the choice is fixed once the socket has an address.
        socket.set_option(asio::ip::v6_only(false), ec);
    }
    if (!ec) socket.bind(local, ec);
    // send relies on this to report would_block instead of stalling the thread.
    if (!ec) socket.non_blocking(true, ec);
    // The first failing step skips those after it, so ec still holds its reason.
    if (ec) return Error("bind UDP socket to " + local.address().to_string(), Error(ec.message()));
    return UdpSocket(std::move(socket));
}

UdpSocket::UdpSocket(asio::ip::udp::socket socket)
    : socket_(std::move(socket)), receive_buffers_(batch_messages * max_datagram) {
    const int fd = socket_.native_handle();
    enlarge_buffer(fd, SO_RCVBUFFORCE, SO_RCVBUF);
    enlarge_buffer(fd, SO_SNDBUFFORCE, SO_SNDBUF);
    const int on = 1;
    // A refusal is no error: datagrams then arrive one to a message, which receive handles the
    // same way.
    gro_ = setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
    // Read back from the system, so a bind to port 0 yields the port really assigned.
    local_ = socket_.local_endpoint();
    // Without it a wildcard-bound socket cannot tell which of its addresses a peer used.
    if (local_.address().is_v4()) {
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    } else {
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
    }
}

UdpSocket::SendStatus UdpSocket::send(const asio::ip::udp::endpoint& to, const asio::ip::address& from,
                                      std::span<const std::uint8_t> packets, std::size_t segment,
                                      Error& error) {
    // A single packet has nothing to split, so it needs no offload.
    if (!gso_ || packets.size() <= segment) return send_one_by_one(to, from, packets, segment, error);

    iovec iov{const_cast<std::uint8_t*>(packets.data()), packets.size()};
    ControlBuffer control;
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr*>(to.data());
    msg.msg_namelen = static_cast<socklen_t>(to.size());
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    set_control(msg, control, from, static_cast<std::uint16_t>(segment));

    for (;;) {
        // The kernel cuts the buffer itself: 3000 bytes with a segment of 1200 leave as 1200, 1200
        // and 600.
        if (sendmsg(socket_.native_handle(), &msg, 0) >= 0) return SendStatus::sent;
        if (errno == EINTR) continue;
        // Nothing of the train has left at this point, so the caller may offer it again whole.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return SendStatus::would_block;
        if (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT) {
            // No segmentation offload on this path: fall back for good.
            gso_ = false;
            // The train that met the refusal is still sent within this call.
            return send_one_by_one(to, from, packets, segment, error);
        }
        error = errno_error("send UDP datagrams", errno);
        return SendStatus::failed;
    }
}

UdpSocket::SendStatus UdpSocket::send_one_by_one(const asio::ip::udp::endpoint& to,
                                                 const asio::ip::address& from,
                                                 std::span<const std::uint8_t> packets, std::size_t segment,
                                                 Error& error) {
    std::array<mmsghdr, 64> messages{};
    std::array<iovec, 64> iovs{};
    // Every datagram of the train leaves from the same address.
    ControlBuffer control;
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < packets.size() && count < messages.size();
         offset += segment, ++count) {
        // The last datagram takes what remains, which may be less than a segment.
        iovs[count] = {const_cast<std::uint8_t*>(packets.data()) + offset,
                       std::min(segment, packets.size() - offset)};
        messages[count].msg_hdr.msg_name = const_cast<sockaddr*>(to.data());
        messages[count].msg_hdr.msg_namelen = static_cast<socklen_t>(to.size());
        messages[count].msg_hdr.msg_iov = &iovs[count];
        messages[count].msg_hdr.msg_iovlen = 1;
        // A segment of zero leaves the offload option out. The shared buffer is rewritten with the
        // same bytes each time, so messages prepared earlier stay valid.
        set_control(messages[count].msg_hdr, control, from, 0);
    }
    std::size_t done = 0;
    while (done < count) {
        const int sent = sendmmsg(socket_.native_handle(), messages.data() + done, count - done, 0);
        if (sent >= 0) {
            // The kernel may accept only part of the batch; the next round starts at the first
            // datagram not taken.
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        // Datagrams already gone stay gone; QUIC's recovery resends what the rest carried.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return done == 0 ? SendStatus::would_block : SendStatus::sent;
        error = errno_error("send UDP datagrams", errno);
        return SendStatus::failed;
    }
    return SendStatus::sent;
}

// Reads one batch without waiting and returns the number of datagrams handed on, which can exceed
// the number of messages. Zero stands for an empty socket and for a failed read alike.
std::size_t UdpSocket::receive(const DatagramHandler& handler) {
    std::array<mmsghdr, batch_messages> messages{};
    std::array<iovec, batch_messages> iovs{};
    std::array<sockaddr_storage, batch_messages> from{};
    std::array<ControlBuffer, batch_messages> controls{};
    for (std::size_t i = 0; i < batch_messages; ++i) {
        // Each message has its own slice of the shared buffer, so a batch never overlaps itself.
        iovs[i] = {receive_buffers_.data() + i * max_datagram, max_datagram};
        auto& hdr = messages[i].msg_hdr;
        hdr.msg_name = &from[i];
        hdr.msg_namelen = sizeof from[i];
        hdr.msg_iov = &iovs[i];
        hdr.msg_iovlen = 1;
        hdr.msg_control = controls[i].bytes.data();
        // The kernel overwrites the lengths with what it used, so they are set afresh on each
        // call.
        hdr.msg_controllen = controls[i].bytes.size();
    }
    int received;
    do {
        received = recvmmsg(socket_.native_handle(), messages.data(), batch_messages, MSG_DONTWAIT, nullptr);
    } while (received < 0 && errno == EINTR);
    if (received <= 0) return 0;

    std::size_t datagrams = 0;
    for (int i = 0; i < received; ++i) {
        const auto& hdr = messages[i].msg_hdr;
        asio::ip::udp::endpoint sender;
        std::memcpy(sender.data(), &from[i], hdr.msg_namelen);
        // The length is set after the raw copy, as the endpoint holds either address family.
        sender.resize(hdr.msg_namelen);
        sender.address(unmapped(sender.address()));

        // Without a GRO size the whole message counts as one segment, and the loop below runs
        // once.
        std::size_t segment = messages[i].msg_len;
        asio::ip::address arrived_on;
        for (cmsghdr* cm = CMSG_FIRSTHDR(&hdr); cm != nullptr;
             cm = CMSG_NXTHDR(const_cast<msghdr*>(&hdr), cm)) {
            if (cm->cmsg_level == SOL_UDP && cm->cmsg_type == UDP_GRO) {
                int size = 0;
                std::memcpy(&size, CMSG_DATA(cm), sizeof size);
                if (size > 0) segment = static_cast<std::size_t>(size);
            } else if ((cm->cmsg_level == IPPROTO_IP && cm->cmsg_type == IP_PKTINFO) ||
                       (cm->cmsg_level == IPPROTO_IPV6 && cm->cmsg_type == IPV6_PKTINFO)) {
                arrived_on = arrival_address(cm);
            }
        }
        // With GRO one buffer holds a train of equal datagrams (the last may be shorter).
        std::span<std::uint8_t> data(static_cast<std::uint8_t*>(iovs[i].iov_base), messages[i].msg_len);
        // A message of 2500 bytes with a segment of 1200 yields 1200, 1200 and 100; an empty one
        // yields no call. The spans point into receive_buffers_, which the next receive
        // overwrites, so a handler must copy what it wants to keep.
        for (std::size_t offset = 0; offset < data.size(); offset += segment, ++datagrams) {
            handler(sender, arrived_on, data.subspan(offset, std::min(segment, data.size() - offset)));
        }
    }
    return datagrams;
}

void UdpSocket::close() {
    // The error_code overload keeps a failing close from throwing.
    asio::error_code ignored;
    socket_.close(ignored);
}

}  // namespace ov::client
