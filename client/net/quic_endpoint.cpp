/*
 * Wraps a shared EndpointCore in a movable handle: binding makes a strand, a socket on it and the
 * core, and starts the core before handing it over. Connecting, accepting and waiting go straight
 * to the core, while closing is posted to the core's strand with a reference of its own, which
 * keeps the core alive until the close has run. A moved-from handle holds no core, so it may only
 * be destroyed or assigned to.
 */
#include "client/net/quic_endpoint.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "client/lib/runtime.hpp"
#include "client/net/endpoint_core.hpp"

namespace ov::client {

Result<QuicEndpoint> QuicEndpoint::bind(const asio::ip::udp::endpoint& local,
                                        std::shared_ptr<const proto::ServerConfig> server) {
    asio::any_io_executor strand = asio::make_strand(Runtime::get().io());
    auto socket = UdpSocket::bind(strand, local);
    if (!socket.ok()) return std::move(socket).error();
    auto core = std::make_shared<EndpointCore>(strand, std::move(*socket), std::move(server));
    core->start();
    return QuicEndpoint(std::move(core));
}

Result<QuicEndpoint> QuicEndpoint::bind_any(std::shared_ptr<const proto::ServerConfig> server) {
    // `server` is copied here and moved only below, since the second bind still needs it when the
    // IPv6 one fails.
    auto dual_stack = bind({asio::ip::address_v6::any(), 0}, server);
    if (dual_stack.ok()) return dual_stack;
    return bind({asio::ip::address_v4::any(), 0}, std::move(server));
}

QuicEndpoint::QuicEndpoint(std::shared_ptr<EndpointCore> core) : core_(std::move(core)) {}
QuicEndpoint::QuicEndpoint(QuicEndpoint&&) noexcept = default;
QuicEndpoint& QuicEndpoint::operator=(QuicEndpoint&& other) noexcept {
    if (this != &other) {
        // close() copies core_ into its posted handler, so replacing the pointer on the next line
        // does not drop the old core too early.
        if (core_) close(0, "");
        core_ = std::move(other.core_);
    }
    return *this;
}

QuicEndpoint::~QuicEndpoint() {
    if (core_) close(0, "");
}

asio::ip::udp::endpoint QuicEndpoint::local_endpoint() const {
    return core_->local_endpoint();
}

asio::awaitable<Result<std::shared_ptr<QuicConnection>>> QuicEndpoint::connect(
    asio::ip::udp::endpoint remote, std::shared_ptr<const proto::ClientConfig> config,
    std::string server_name) {
    return core_->connect(remote, std::move(config), std::move(server_name));
}

asio::awaitable<Result<std::shared_ptr<QuicConnection>>> QuicEndpoint::accept() {
    return core_->accept();
}

asio::awaitable<void> QuicEndpoint::wait_idle() {
    return core_->wait_idle();
}

void QuicEndpoint::close(std::uint64_t code, std::string reason) {
    asio::post(core_->strand(),
               [core = core_, code, reason = std::move(reason)] { core->close(code, reason); });
}

}  // namespace ov::client
