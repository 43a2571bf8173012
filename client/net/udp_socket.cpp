#include "client/net/udp_socket.hpp"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace ov::client {
namespace {

constexpr std::size_t batch_messages = 32;
constexpr std::size_t max_datagram = 64 * 1024;
constexpr int socket_buffer_bytes = 8 * 1024 * 1024;

void enlarge_buffer(int fd, int force_option, int option) {
    // The forcing variant passes rmem_max/wmem_max when we may; otherwise take what is allowed.
    if (setsockopt(fd, SOL_SOCKET, force_option, &socket_buffer_bytes, sizeof socket_buffer_bytes) != 0) {
        setsockopt(fd, SOL_SOCKET, option, &socket_buffer_bytes, sizeof socket_buffer_bytes);
    }
}

Error errno_error(const char* what, int code) {
    return Error(what, Error(std::strerror(code)));
}

}  // namespace

Result<UdpSocket> UdpSocket::bind(asio::any_io_executor executor, const asio::ip::udp::endpoint& local) {
    asio::ip::udp::socket socket(executor);
    asio::error_code ec;
    socket.open(local.protocol(), ec);
    if (!ec) socket.bind(local, ec);
    if (!ec) socket.non_blocking(true, ec);
    if (ec) return Error("bind UDP socket to " + local.address().to_string(), Error(ec.message()));
    return UdpSocket(std::move(socket));
}

UdpSocket::UdpSocket(asio::ip::udp::socket socket)
    : socket_(std::move(socket)), receive_buffers_(batch_messages * max_datagram) {
    const int fd = socket_.native_handle();
    enlarge_buffer(fd, SO_RCVBUFFORCE, SO_RCVBUF);
    enlarge_buffer(fd, SO_SNDBUFFORCE, SO_SNDBUF);
    const int on = 1;
    gro_ = setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
    local_ = socket_.local_endpoint();
}

UdpSocket::SendStatus UdpSocket::send(const asio::ip::udp::endpoint& to,
                                      std::span<const std::uint8_t> packets, std::size_t segment,
                                      Error& error) {
    if (!gso_ || packets.size() <= segment) return send_one_by_one(to, packets, segment, error);

    iovec iov{const_cast<std::uint8_t*>(packets.data()), packets.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(std::uint16_t))> control{};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr*>(to.data());
    msg.msg_namelen = static_cast<socklen_t>(to.size());
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* cm = CMSG_FIRSTHDR(&msg);
    cm->cmsg_level = SOL_UDP;
    cm->cmsg_type = UDP_SEGMENT;
    cm->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    const auto size = static_cast<std::uint16_t>(segment);
    std::memcpy(CMSG_DATA(cm), &size, sizeof size);

    for (;;) {
        if (sendmsg(socket_.native_handle(), &msg, 0) >= 0) return SendStatus::sent;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return SendStatus::would_block;
        if (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT) {
            // No segmentation offload on this path: fall back for good.
            gso_ = false;
            return send_one_by_one(to, packets, segment, error);
        }
        error = errno_error("send UDP datagrams", errno);
        return SendStatus::failed;
    }
}

UdpSocket::SendStatus UdpSocket::send_one_by_one(const asio::ip::udp::endpoint& to,
                                                 std::span<const std::uint8_t> packets, std::size_t segment,
                                                 Error& error) {
    std::array<mmsghdr, 64> messages{};
    std::array<iovec, 64> iovs{};
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < packets.size() && count < messages.size();
         offset += segment, ++count) {
        iovs[count] = {const_cast<std::uint8_t*>(packets.data()) + offset,
                       std::min(segment, packets.size() - offset)};
        messages[count].msg_hdr.msg_name = const_cast<sockaddr*>(to.data());
        messages[count].msg_hdr.msg_namelen = static_cast<socklen_t>(to.size());
        messages[count].msg_hdr.msg_iov = &iovs[count];
        messages[count].msg_hdr.msg_iovlen = 1;
    }
    std::size_t done = 0;
    while (done < count) {
        const int sent = sendmmsg(socket_.native_handle(), messages.data() + done, count - done, 0);
        if (sent >= 0) {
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

std::size_t UdpSocket::receive(const DatagramHandler& handler) {
    std::array<mmsghdr, batch_messages> messages{};
    std::array<iovec, batch_messages> iovs{};
    std::array<sockaddr_storage, batch_messages> from{};
    std::array<std::array<char, CMSG_SPACE(sizeof(int))>, batch_messages> controls{};
    for (std::size_t i = 0; i < batch_messages; ++i) {
        iovs[i] = {receive_buffers_.data() + i * max_datagram, max_datagram};
        auto& hdr = messages[i].msg_hdr;
        hdr.msg_name = &from[i];
        hdr.msg_namelen = sizeof from[i];
        hdr.msg_iov = &iovs[i];
        hdr.msg_iovlen = 1;
        if (gro_) {
            hdr.msg_control = controls[i].data();
            hdr.msg_controllen = controls[i].size();
        }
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
        sender.resize(hdr.msg_namelen);

        std::size_t segment = messages[i].msg_len;
        for (cmsghdr* cm = CMSG_FIRSTHDR(&hdr); cm != nullptr;
             cm = CMSG_NXTHDR(const_cast<msghdr*>(&hdr), cm)) {
            if (cm->cmsg_level == SOL_UDP && cm->cmsg_type == UDP_GRO) {
                int size = 0;
                std::memcpy(&size, CMSG_DATA(cm), sizeof size);
                if (size > 0) segment = static_cast<std::size_t>(size);
            }
        }
        // With GRO one buffer holds a train of equal datagrams (the last may be shorter).
        std::span<std::uint8_t> data(static_cast<std::uint8_t*>(iovs[i].iov_base), messages[i].msg_len);
        for (std::size_t offset = 0; offset < data.size(); offset += segment, ++datagrams) {
            handler(sender, data.subspan(offset, std::min(segment, data.size() - offset)));
        }
    }
    return datagrams;
}

void UdpSocket::close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

}  // namespace ov::client
