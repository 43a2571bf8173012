/*
 * Dials the server and turns one stream into a ServerLink. The fingerprint is parsed, the host
 * resolved on the blocking pool, one address chosen and connected to, and a stream opened; its
 * send half goes to a writer fed by a bounded queue and its receive half to the caller. A failing
 * step ends the sequence with its error. The rest builds the list of local addresses to advertise
 * for a port.
 */
#include "client/net/server_link.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"
#include "client/net/resolve.hpp"
#include "client/net/server_writer.hpp"
#include "proto/base/log.hpp"
#include "proto/tls/quic_tls_config.hpp"

namespace ov::client {
namespace {

constexpr std::string_view signal_alpn = "ov-signal/1";
constexpr std::string_view server_name = "orvane";
constexpr std::string_view unreachable = "no se pudo conectar con el servidor de Orvane";

}  // namespace

// The first IPv4 address wins even behind IPv6 ones: from v6 A, v4 B, v4 C it picks B. Without
// IPv4 the first entry is taken, and an empty list gives nothing.
std::optional<asio::ip::udp::endpoint> choose_server_address(
    std::span<const asio::ip::udp::endpoint> resolved) {
    const auto ipv4 = std::find_if(resolved.begin(), resolved.end(),
                                   [](const asio::ip::udp::endpoint& e) { return e.address().is_v4(); });
    if (ipv4 != resolved.end()) return *ipv4;
    if (!resolved.empty()) return resolved.front();
    return std::nullopt;
}

asio::awaitable<Result<QuicStream>> open_server_stream(
    QuicConnection& connection, std::optional<std::chrono::steady_clock::duration> grant_limit) {
    auto stream = co_await connection.open_stream(grant_limit);
    // Only the error whose message is stream_not_granted is replaced; others pass through
    // unchanged. The detail goes to the log, because the new error carries only
    // server_silent_text.
    if (stream.ok() || stream.error().message() != stream_not_granted) co_return stream;
    log::warn("server stream not granted", {{"error", stream.error().text()}});
    co_return Error(std::string(server_silent_text));
}

asio::awaitable<Result<ServerLink>> connect_server(
    QuicEndpoint& endpoint, const ServerInfo& server,
    std::optional<std::chrono::steady_clock::duration> stream_limit) {
    // Parsed before any network work, so a malformed fingerprint fails without a lookup or a
    // connection.
    auto pin = proto::parse_fingerprint(server.cert_sha256);
    if (!pin.ok()) co_return std::move(pin).error();

    const std::string host = server.host;
    const std::uint16_t port = server.port;
    // Wrapped because the blocking pool hands back only results with a default
    // value; named because GCC 12 may destroy a co_await temporary twice.
    auto lookup = [host, port] { return std::optional(resolve_udp(host, port)); };
    auto resolved = *co_await Runtime::get().run_blocking(std::move(lookup));
    if (!resolved.ok()) co_return std::move(resolved).error().context("resolve " + host);
    const auto address = choose_server_address(*resolved);
    if (!address) co_return Error(host + " has no address");

    auto config = proto::client_config(*pin, proto::alpn_bytes(signal_alpn));
    if (!config.ok()) co_return std::move(config).error();

    std::string name(server_name);
    auto connection = co_await endpoint.connect(*address, std::move(*config), std::move(name));
    if (!connection.ok()) co_return std::move(connection).error().context(std::string(unreachable));

    auto stream = co_await open_server_stream(**connection, stream_limit);
    if (!stream.ok()) {
        (*connection)->close(0, "");
        Error failed = std::move(stream).error();
        // Matches the text open_server_stream puts in, so the two must stay the same. A silent
        // server is reported as unreachable, while another stream error is returned without that
        // context.
        if (failed.message() == server_silent_text)
            co_return std::move(failed).context(std::string(unreachable));
        co_return failed;
    }

    auto [sender, receiver] = make_bounded_queue<proto::ClientToServer>(server_queue_capacity);
    // The writer takes both the send half and the queue's receiving end, so the link writes to the
    // server only through `sender`.
    spawn_writer(std::move(stream->send), std::move(receiver));
    co_return ServerLink{std::move(sender), std::move(stream->recv), std::move(*connection)};
}

std::vector<proto::SocketAddr> advertised_addrs(std::span<const NetInterface> interfaces,
                                                std::uint16_t port) {
    std::vector<proto::SocketAddr> routable;
    std::vector<proto::SocketAddr> loopback;
    for (const NetInterface& interface : interfaces) {
        for (const Ipv4Address& address : interface.ipv4) {
            // A link-local address has meaning only on its own link, so it is of no use to a peer
            // elsewhere.
            if (address.is_link_local()) continue;
            const proto::SocketAddr entry(asio::ip::address_v4(address.address), port);
            (address.is_loopback() ? loopback : routable).push_back(entry);
        }
    }
    if (loopback.empty()) loopback.emplace_back(asio::ip::address_v4::loopback(), port);
    // The list a server and a peer take is bounded: routable addresses keep
    // room for one loopback address at its end.
    if (routable.size() >= proto::max_addresses) routable.resize(proto::max_addresses - 1);
    routable.insert(routable.end(), loopback.begin(), loopback.end());
    // Needed when several loopback addresses were appended. If the limit were 8, then 9 routable
    // and 2 loopback addresses would become 7 + 2 = 9 and be cut to 8, which keeps one loopback
    // address.
    if (routable.size() > proto::max_addresses) routable.resize(proto::max_addresses);
    return routable;
}

std::vector<proto::SocketAddr> local_addrs(std::uint16_t port) {
    const auto interfaces = list_interfaces();
    // A failure to list the interfaces is not reported: the caller gets the loopback address
    // alone.
    if (!interfaces.ok()) return advertised_addrs({}, port);
    return advertised_addrs(*interfaces, port);
}

}  // namespace ov::client
