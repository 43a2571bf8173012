#pragma once

#include <asio/ip/udp.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/lib/identity.hpp"
#include "client/lib/records.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/peer.hpp"
#include "proto/messages/values.hpp"
#include "proto/tls/transport_config.hpp"

// A host for testing viewers, built on the engine's transport and protocol
// pieces: it registers with the local signalling server, accepts the
// sessions announced to it, takes the viewer's direct connection or joins
// the relay, checks the viewer's Hello and answers it, then records every
// sealed message the viewer sends (and each wake the server passes on to
// it) and sends whatever the test asks, sealed or not. It can misbehave on
// request.
namespace ov::testing {

// How the host answers the viewer's Hello.
enum class HelloAnswer {
    host_key,  // a fresh ephemeral key: the session goes on, sealed
    zero_key,  // an all-zero key, which no key agreement accepts
    closed,    // `Closed` with the scripted reason
    frame,     // a video frame, which is no answer to a Hello
    silence,   // nothing at all
};

struct ScriptedHostOptions {
    std::string remote_id = "123456789";
    // A device token for `remote_id` that the server accepts.
    std::string device_token{};
    HelloAnswer answer = HelloAnswer::host_key;
    std::string closed_reason = "otra persona se ha conectado";
    // Accept sessions as soon as they are announced; otherwise the test calls `accept`.
    bool auto_accept = true;
    // Advertise a certificate fingerprint that is not the host's, so that
    // direct dials fail their pin.
    bool wrong_pin = false;
    // Advertise no addresses, so that only the relay can carry the session.
    bool no_addresses = false;
    // Advertise a loopback port where nothing ever answers instead of its
    // own, so that a direct dial lasts until the viewer gives it up.
    bool silent_address = false;
    // Close every direct connection as soon as it is up, before any Hello,
    // as a host with no room left for it does.
    bool closes_direct = false;
    // Read nothing from the viewer once keys are agreed, keeping the stream
    // open, so that its writes pile up against flow control.
    bool stops_reading = false;
    // The address the host's endpoint takes (its port the system's choice);
    // another than loopback makes its transport treat its peers as on a
    // real network.
    asio::ip::address_v4 listen = asio::ip::address_v4::loopback();
    // What the host's side of a viewer's direct connection grants and keeps
    // (a small receive window, say).
    std::shared_ptr<const proto::TransportConfig> transport = proto::transport_config();
};

class ScriptedHost {
public:
    using Clock = std::chrono::steady_clock;

    static Result<std::unique_ptr<ScriptedHost>> start(const client::ServerInfo& server,
                                                       ScriptedHostOptions options);

    struct State;
    // Made by `start`.
    ScriptedHost(std::shared_ptr<State> state, client::IdentityKey identity);
    ~ScriptedHost();
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // The identity public key a viewer must be given for this host.
    const proto::PublicKey& identity_public() const { return identity_.public_key; }
    // Where the host takes direct connections.
    asio::ip::udp::endpoint local_endpoint() const;

    // Waits until a session was announced; false when none came in time.
    bool wait_incoming(std::chrono::milliseconds limit);
    // Accepts the announced session (with `auto_accept` off).
    bool accept();
    // Rejects the announced session with `reason`.
    bool reject(const std::string& reason);

    // The viewer's Hello, once it came, and whether it named the announced
    // session with its secret.
    struct HelloSeen {
        proto::to_host::Hello hello;
        bool matches_session = false;
        bool direct = false;
    };
    std::optional<HelloSeen> wait_hello(std::chrono::milliseconds limit);

    // The comparison code of the session, once keys were agreed.
    std::optional<std::string> wait_code(std::chrono::milliseconds limit);

    // The MAC addresses of the first `Wake` the server passed on, once it came.
    std::optional<std::vector<proto::MacAddress>> wait_wake(std::chrono::milliseconds limit);

    // Sends one message, sealed, on the session; false without a session or
    // when the write failed.
    bool send(proto::HostToViewer message);
    // Writes bytes as they are, for frames the viewer must refuse.
    bool send_raw(std::vector<std::uint8_t> bytes);
    // Finishes the session stream.
    bool finish();
    // Closes the viewer's latest direct connection with an application
    // `code` and `reason`, as a host ends a session; false without one.
    bool close_direct(std::uint64_t code, const std::string& reason);

    using Match = std::function<bool(const proto::ViewerToHost&)>;
    // The first `count` sealed messages from the viewer that satisfy `match`;
    // none when they have not all come in time.
    std::optional<std::vector<proto::ViewerToHost>> wait_received(const Match& match, std::size_t count,
                                                                  std::chrono::milliseconds limit) const;
    // Every sealed message from the viewer so far, with when it arrived.
    struct Arrival {
        Clock::time_point at;
        proto::ViewerToHost message;
    };
    std::vector<Arrival> received() const;
    // True once the viewer's side of the session stream ended or failed.
    bool wait_viewer_gone(std::chrono::milliseconds limit) const;
    // True once a direct connection from the viewer has closed, by either side.
    bool wait_direct_closed(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<State> state_;
    client::IdentityKey identity_;
};

}  // namespace ov::testing
