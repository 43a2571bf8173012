/*
 * Resolves a host through getaddrinfo and copies the IPv4 and IPv6 results, in list order, into
 * Asio endpoints.
 */
#include "client/net/resolve.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace ov::client {
namespace {

struct AddrinfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

Error resolver_error(int code) {
    // For this code the cause is in errno, which must be read before another call changes it.
    if (code == EAI_SYSTEM) return Error(std::strerror(errno));
    return Error(gai_strerror(code));
}

}  // namespace

Result<std::vector<asio::ip::udp::endpoint>> resolve_udp(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(port);

    addrinfo* raw = nullptr;
    if (const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &raw); code != 0) {
        return resolver_error(code);
    }
    const std::unique_ptr<addrinfo, AddrinfoDeleter> list(raw);

    std::vector<asio::ip::udp::endpoint> found;
    for (const addrinfo* item = list.get(); item != nullptr; item = item->ai_next) {
        if (item->ai_family != AF_INET && item->ai_family != AF_INET6) continue;
        asio::ip::udp::endpoint endpoint;
        // Copying the raw sockaddr brings over address, port and IPv6 scope together; resize then
        // sets the endpoint's length to match.
        std::memcpy(endpoint.data(), item->ai_addr, item->ai_addrlen);
        endpoint.resize(item->ai_addrlen);
        found.push_back(endpoint);
    }
    return found;
}

}  // namespace ov::client
