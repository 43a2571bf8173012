/*
 * Runs one TCP connection between two network namespaces inside a single process, with a blocking
 * writer thread at one end and a blocking reader thread at the other. The constructor connects
 * both ends and starts the reader; start() adds the writer, and the reader adds what arrives to an
 * atomic counter that other threads may read meanwhile. stop() shuts both sockets down to wake the
 * threads and joins the writer, while the destructor joins the reader.
 */
#include "bench/bulk_tcp_flow.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::bench {
namespace {

constexpr char congestion_control[] = "cubic";

// Reads errno, so it has to be called right after the call that failed.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error("bulk TCP flow: " + what + ": " + std::strerror(errno));
}

client::UniqueFd tcp_socket() {
    client::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw failure("socket");
    return fd;
}

sockaddr_in to_sockaddr(const asio::ip::address_v4& address, std::uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(address.to_uint());
    return at;
}

// A listening socket in the calling thread's namespace, on a port the system chooses.
client::UniqueFd listen_on(const asio::ip::address_v4& address, std::uint16_t& port) {
    client::UniqueFd fd = tcp_socket();
    // Port 0 lets the kernel pick a free one, which getsockname reads back below.
    sockaddr_in at = to_sockaddr(address, 0);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) throw failure("bind");
    if (::listen(fd.get(), 1) != 0) throw failure("listen");
    socklen_t length = sizeof at;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0) throw failure("getsockname");
    port = ntohs(at.sin_port);
    return fd;
}

client::UniqueFd connect_to(const asio::ip::address_v4& address, std::uint16_t port) {
    client::UniqueFd fd = tcp_socket();
    // Set before connecting, so the whole connection runs under it. The length leaves out the
    // terminating null.
    if (::setsockopt(fd.get(), IPPROTO_TCP, TCP_CONGESTION, congestion_control,
                     sizeof congestion_control - 1) != 0) {
        throw failure(std::string("no ") + congestion_control);
    }
    const sockaddr_in at = to_sockaddr(address, port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) throw failure("connect");
    return fd;
}

}  // namespace

BulkTcpFlow::BulkTcpFlow(const NetNamespace& sender_side, const NetNamespace& receiver_side,
                         const asio::ip::address_v4& receiver_address) {
    std::uint16_t port = 0;
    // A socket stays in the namespace it was created in, so the guard is needed only while the
    // socket is made. The lambda ends it before the sender's side is entered.
    client::UniqueFd listening = [&] {
        InNamespace inside(receiver_side);
        return listen_on(receiver_address, port);
    }();
    {
        InNamespace inside(sender_side);
        sender_ = connect_to(receiver_address, port);
    }
    // The kernel completes the handshake from the listen queue, so the connect above returns
    // before this accept and one thread can do both.
    receiver_ = client::UniqueFd(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!receiver_) throw failure("accept");
    receiving_ = std::thread([this] { receive_all(); });
}

BulkTcpFlow::~BulkTcpFlow() {
    stop();
    if (receiving_.joinable()) receiving_.join();
}

// Call once, before stop(): assigning over a joinable std::thread terminates the program, and only
// the first stop() joins the writer.
void BulkTcpFlow::start() {
    sending_ = std::thread([this] { send_all(); });
}

void BulkTcpFlow::stop() {
    // Only the first call goes on; the destructor's call after an explicit stop() returns here.
    if (stopping_.exchange(true)) return;
    // Wakes both threads from a blocked write or read.
    ::shutdown(sender_.get(), SHUT_RDWR);
    ::shutdown(receiver_.get(), SHUT_RDWR);
    if (sending_.joinable()) sending_.join();
}

BulkTcpFlow::SenderView BulkTcpFlow::sender_view() const {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(sender_.get(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) throw failure("TCP_INFO");
    return {std::chrono::microseconds(info.tcpi_rtt), info.tcpi_total_retrans};
}

// All bytes are alike, so a partial send needs no resuming. MSG_NOSIGNAL turns a write after the
// shutdown into an error that ends the loop, where SIGPIPE would kill the process.
void BulkTcpFlow::send_all() {
    const std::vector<char> chunk(64 << 10, 'x');
    while (!stopping_.load()) {
        const ssize_t sent = ::send(sender_.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR) return;
    }
}

void BulkTcpFlow::receive_all() {
    std::vector<char> buffer(64 << 10);
    for (;;) {
        const ssize_t got = ::recv(receiver_.get(), buffer.data(), buffer.size(), 0);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
        // Skips the -1 of an interrupted read, which as an unsigned number would wreck the total.
        if (got > 0) received_ += static_cast<std::uint64_t>(got);
    }
}

}  // namespace ov::bench
