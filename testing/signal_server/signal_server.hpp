#pragma once

#include <asio/ip/udp.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/lib/records.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/signalling.hpp"
#include "proto/tls/fingerprint.hpp"
#include "proto/tls/transport_config.hpp"
#include "testing/signal_server/fixture_tokens.hpp"
#include "testing/signal_server/message_log.hpp"
#include "testing/signal_server/relay.hpp"

// A local signalling and relay server for tests and for trying two Orvane
// instances on one machine. It keeps the rules hosts and viewers rely on:
//
// - each client connection has one control stream; its first frame decides
//   the role: `Register` (a host), `Connect` (a viewer) or `WakeRequest`;
// - `Register` with protocol 4 and a valid device token is answered with
//   `Registered` {the token's remote ID, the address the server saw};
// - `Connect` with a valid session token is routed to the host named by its
//   `tgt` (`Error` Offline when that host is not registered): the host gets
//   `Incoming` with the token's `sid` as session id and a fresh secret;
// - the host's `Accept` becomes `PeerInfo` for the viewer, its `Reject` an
//   `Error` Rejected with the reason; the viewer's `RelayRequest` becomes
//   `StartRelay` for the host;
// - any further stream of a session's host or viewer that starts with
//   `JoinRelay` and the session's secret is paired with the other side's, in
//   either order, and the two are spliced; others are reset;
// - `WakeRequest` with a valid wake token sends `Wake` {the token's MACs} to
//   each helper host that is online and answers `WakeSent` with their count.
//
// Tests may replace the answer to a control stream's first message, send
// any message to a client, end a client's control stream, and read or wait
// for everything the server received.
namespace ov::testing {

// The first message of a control stream, by kind.
enum class Opening { register_host, connect_viewer, wake_request };

// What the server does instead of its own answer to an opening message:
// send `replies` in order (none: stay silent), then finish the control
// stream if `end_stream`. The client's later messages are still recorded.
struct Script {
    std::vector<proto::ServerToClient> replies;
    bool end_stream = false;
};

class SignalServer {
public:
    struct Options {
        // Loopback, port chosen by the system, unless told otherwise.
        asio::ip::udp::endpoint listen{asio::ip::address_v4::loopback(), 0};
        // The public half of the key that signs device, session and wake tokens.
        FixtureKey token_key{};
        std::shared_ptr<const proto::TransportConfig> transport = relay_transport();
        // Passes on only the loopback addresses among those hosts and viewers
        // advertise, so that the peers of a test never dial this machine's
        // other addresses.
        bool loopback_addrs_only = true;
    };

    // A running server with a fresh TLS identity.
    static Result<std::unique_ptr<SignalServer>> start(Options options);

    // Closes every connection and the socket.
    ~SignalServer();
    SignalServer(const SignalServer&) = delete;
    SignalServer& operator=(const SignalServer&) = delete;

    asio::ip::udp::endpoint local_endpoint() const;
    const proto::Fingerprint& fingerprint() const { return fingerprint_; }
    // How a client reaches this server: its address, port and fingerprint.
    client::ServerInfo server_info() const;

    // Replaces the answer to every later opening of this kind; none restores the rules.
    void script(Opening opening, std::optional<Script> script);

    // Puts `addrs` in place of the host's own addresses in every later
    // `PeerInfo` (so that viewers reach the host through a path the test
    // builds); none restores the host's own.
    void announce_host_at(std::optional<std::vector<proto::SocketAddr>> addrs);

    // Queues `message` on a client's control stream; false when that client
    // has no open control stream.
    bool send_to_client(ClientId client, proto::ServerToClient message);
    // The same for the host registered under `remote_id`.
    bool send_to_host(std::string_view remote_id, proto::ServerToClient message);
    // Finishes a client's control stream once what was queued is written.
    bool end_control_stream(ClientId client);

    // The client connection currently registered under `remote_id`.
    std::optional<ClientId> host_client(std::string_view remote_id) const;

    const MessageLog& received() const;

    struct State;

private:
    SignalServer(std::shared_ptr<State> state, proto::Fingerprint fingerprint);

    std::shared_ptr<State> state_;
    proto::Fingerprint fingerprint_;
};

}  // namespace ov::testing
