#include "proto/messages/value_codec.hpp"

namespace ov::proto::wire {

namespace {
constexpr std::uint32_t ipv4_tag = 0;
constexpr std::uint32_t ipv6_tag = 1;
}  // namespace

void put_socket_addr(Writer& w, const SocketAddr& addr) {
    const auto ip = addr.address();
    if (ip.is_v4()) {
        w.varint(ipv4_tag);
        w.raw(ip.to_v4().to_bytes());
    } else {
        w.varint(ipv6_tag);
        w.raw(ip.to_v6().to_bytes());
    }
    w.varint(addr.port());
}

bool get_socket_addr(Reader& r, SocketAddr& addr) {
    std::uint32_t tag;
    if (!get_varint(r, tag)) return false;
    asio::ip::address ip;
    if (tag == ipv4_tag) {
        asio::ip::address_v4::bytes_type bytes;
        if (!get(r, bytes)) return false;
        ip = asio::ip::address_v4(bytes);
    } else if (tag == ipv6_tag) {
        asio::ip::address_v6::bytes_type bytes;
        if (!get(r, bytes)) return false;
        ip = asio::ip::address_v6(bytes);
    } else {
        return r.fail(DecodeFault::unknown_variant);
    }
    std::uint16_t port;
    if (!get(r, port)) return false;
    // Assigned only after every read has succeeded, so a failed decode leaves addr as it was.
    addr = SocketAddr(ip, port);
    return true;
}

}  // namespace ov::proto::wire
