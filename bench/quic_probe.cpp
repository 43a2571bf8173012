/*
 * Measures how fast QUIC streams carry bytes over loopback and what CPU time that costs, with the
 * listening end in a child process. Building the peers starts that process, and a relay in front
 * of it on the relayed route, and learns each port over a channel. A measurement then dials,
 * writes a fixed payload on several streams at once, finishes each one and waits for the count the
 * far end sends back. Peers have to be built before the first dial, because dialling starts this
 * process's runtime.
 */
#include "bench/quic_probe.hpp"

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <utility>

#include "client/lib/runtime.hpp"
#include "client/net/quic_stream.hpp"
#include "proto/framing/frame.hpp"
#include "testing/signal_server/relay.hpp"

namespace ov::bench {
namespace {

using namespace ov::client;

constexpr std::size_t chunk_bytes = 1 << 20;
// Sixteen of these make one chunk, so a share of whole chunks is also a whole number of frames.
constexpr std::size_t relayed_frame_body = 64 * 1024;
constexpr std::string_view alpn = "ov-peer/1";

// The listening side's answer to one stream: the bytes of payload it read,
// little-endian.
using Count = std::array<std::uint8_t, 8>;

// Shifting keeps the byte order the same on any host: 258 (0x0102) becomes 2, 1 and six zeros.
Count count_bytes(std::uint64_t value) {
    Count bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::uint64_t count_value(const Count& bytes) {
    std::uint64_t value = 0;
    // The byte is widened to 64 bits before the shift; as a promoted int it could not be shifted
    // by up to 56.
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

// `body` behind room for its frame's length, as `write_frame` takes it.
std::vector<std::uint8_t> framed(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> frame(proto::frame_header_size + body.size());
    std::copy(body.begin(), body.end(), frame.begin() + proto::frame_header_size);
    return frame;
}

// Writes `bytes` of payload: raw, in whole chunks, or in frames through the relay.
asio::awaitable<void> write_payload(QuicSendStream& send, Route route, std::size_t bytes) {
    const auto chunk = payload_chunk();
    if (route == Route::direct) {
        // The loop rounds up, so 2.5 MiB would go out as three chunks. Callers have to ask for
        // whole chunks if the count is to match.
        for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) must(co_await send.write_all(chunk));
        co_return;
    }
    // A view into `chunk`, which lives in this coroutine's frame and so outlasts each suspended
    // write.
    const auto body = std::span(chunk).first(relayed_frame_body);
    for (std::size_t sent = 0; sent < bytes; sent += body.size()) {
        auto frame = framed(body);
        must(co_await proto::write_frame(send, std::move(frame)));
    }
}

// Reads `recv` to its end and gives the payload bytes it carried.
asio::awaitable<std::uint64_t> read_payload(QuicRecvStream& recv, Route route) {
    // Only frame bodies are added on the relayed route, so the count is comparable with the
    // sender's total on both routes.
    std::uint64_t received = 0;
    if (route == Route::direct) {
        std::vector<std::uint8_t> buffer(chunk_bytes);
        while (must(co_await recv.read_exact(buffer))) received += buffer.size();
        co_return received;
    }
    while (auto frame = must(co_await proto::read_frame(recv))) received += frame->size();
    co_return received;
}

// The answer goes back in a frame on either route.
asio::awaitable<void> write_count(QuicSendStream& send, std::uint64_t count) {
    auto frame = framed(count_bytes(count));
    must(co_await proto::write_frame(send, std::move(frame)));
    // `read_count` takes one frame and no more, so nothing may be sent ahead of the answer.
    must(co_await send.finish());
}

asio::awaitable<std::uint64_t> read_count(QuicRecvStream& recv) {
    const auto frame = must(co_await proto::read_frame(recv));
    Count answer{};
    // A stream that ends before its answer and a body of any size but eight bytes are both
    // refused, so a partial count is never decoded.
    if (!frame || frame->size() != answer.size()) throw std::runtime_error("no answer from the server");
    std::copy(frame->begin(), frame->end(), answer.begin());
    co_return count_value(answer);
}

// Reads `stream` to its end and answers with the count.
asio::awaitable<void> drain_stream(QuicStream stream, Route route) {
    // The answer is written only after the stream's end has been read. Its arrival therefore tells
    // the client that the whole payload got through, which is what the timing relies on.
    const std::uint64_t received = co_await read_payload(*stream.recv, route);
    co_await write_count(*stream.send, received);
}

asio::awaitable<void> drain_connection(std::shared_ptr<QuicConnection> connection, Route route) {
    for (;;) {
        auto stream = co_await connection->accept_stream();
        if (!stream.ok()) co_return;  // the client closed the connection
        // Each stream gets a coroutine that owns it, so the loop goes straight back to accepting
        // and parallel streams are drained side by side.
        Runtime::get().spawn("bench stream", drain_stream(std::move(*stream), route));
    }
}

// Splices every stream of `connection` onto a new stream of a connection of
// its own to `sink`.
asio::awaitable<void> relay_connection(QuicEndpoint* endpoint, std::shared_ptr<QuicConnection> connection,
                                       asio::ip::udp::endpoint sink,
                                       std::shared_ptr<const proto::ClientConfig> config) {
    auto upstream = must(co_await endpoint->connect(sink, config, "orvane"));
    for (;;) {
        auto stream = co_await connection->accept_stream();
        if (!stream.ok()) {
            // Closing the upstream connection passes the end on: the accept loop in the listening
            // process fails and returns as well.
            upstream->close(0, "done");
            co_return;
        }
        // The splice is not awaited, so the next stream can be accepted while this one is still
        // copying.
        testing::splice(std::move(*stream), must(co_await upstream->open_stream()));
    }
}

// What a listening process does with each connection it accepts.
using ConnectionHandler = std::function<void(QuicEndpoint&, std::shared_ptr<QuicConnection>)>;

// Reads every stream to its end and answers with the count.
ConnectionHandler drain(Route route) {
    return [route](QuicEndpoint&, std::shared_ptr<QuicConnection> connection) {
        Runtime::get().spawn("bench connection", drain_connection(std::move(connection), route));
    };
}

// Passes every stream on to the listening process at `sink`.
ConnectionHandler relay_to(asio::ip::udp::endpoint sink, std::shared_ptr<const proto::ClientConfig> config) {
    // Address and config are captured by copy, because the handler runs long after `relay_to` has
    // returned.
    return [sink, config](QuicEndpoint& endpoint, std::shared_ptr<QuicConnection> connection) {
        Runtime::get().spawn("bench relay", relay_connection(&endpoint, std::move(connection), sink, config));
    };
}

asio::awaitable<void> accept_connections(QuicEndpoint* endpoint, ConnectionHandler handle) {
    for (;;) {
        auto connection = co_await endpoint->accept();
        if (!connection.ok()) co_return;
        // The handler runs inline between two accepts and would hold up new connections if it
        // blocked; both handlers here only spawn a coroutine.
        handle(*endpoint, std::move(*connection));
    }
}

// A listening process, which reads streams to their end or relays them:
// reports its port, then answers "cpu" requests until the parent closes the
// channel.
int serve_streams(const proto::Identity& identity, ConnectionHandler handle, testing::Channel& channel) {
    // Port 0 lets the system pick a free port, which the parent can learn only from the report
    // below.
    auto endpoint = must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0},
                                            must(proto::server_config(identity, proto::alpn_bytes(alpn)))));
    // Accepting starts before the port is reported, so the parent can dial as soon as it has read
    // it.
    Runtime::get().spawn("bench accept", accept_connections(&endpoint, std::move(handle)));
    channel.send(std::to_string(endpoint.local_endpoint().port()));
    for (;;) {
        std::string request;
        try {
            request = channel.receive();
        } catch (const std::runtime_error&) {
            return 0;  // the parent is done
        }
        if (request != "cpu") throw std::runtime_error("unknown request: " + request);
        channel.send(std::to_string(cpu_seconds_used()));
    }
}

// Blocks until the child has sent its port. That is the child's first message and is sent once, so
// read it once for each process and before any "cpu" request.
asio::ip::udp::endpoint reported_address(testing::PeerProcess& process) {
    return {asio::ip::address_v4::loopback(),
            static_cast<asio::ip::port_type>(std::stoul(process.channel().receive()))};
}

// The listening process and the relay get the same identity, so one pin fits whichever of them is
// dialled.
std::shared_ptr<const proto::ClientConfig> pinned_config(const proto::Identity& identity) {
    return must(proto::client_config(identity.fingerprint(), proto::alpn_bytes(alpn)));
}

// A relay in front of the listening process at `sink`.
std::unique_ptr<testing::PeerProcess> relay_process(const proto::Identity& identity,
                                                    asio::ip::udp::endpoint sink) {
    return std::make_unique<testing::PeerProcess>([&identity, sink](testing::Channel& channel) {
        return serve_streams(identity, relay_to(sink, pinned_config(identity)), channel);
    });
}

}  // namespace

// `RUSAGE_SELF` covers all threads of this process but no children, so each child has to be asked
// for its own figure. One second and 250,000 microseconds give 1.25.
double cpu_seconds_used() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<std::uint8_t> payload_chunk() {
    std::vector<std::uint8_t> chunk(chunk_bytes);
    // The bytes start 7, 138, 13 and repeat every 256. The receiving end counts them and does not
    // compare them.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return chunk;
}

// The members are initialised in the order the class declares them, and this depends on it. On the
// relayed route, making `relay_` reads the server's port and `server_address_` then reads the
// relay's; on the direct route `server_address_` reads the server's. Either way each port report
// is consumed once.
QuicPeers::QuicPeers(const proto::Identity& identity, Route route)
    : route_(route),
      server_([&identity, route](testing::Channel& channel) {
          return serve_streams(identity, drain(route), channel);
      }),
      relay_(route == Route::relayed ? relay_process(identity, reported_address(server_)) : nullptr),
      server_address_(reported_address(relay_ ? *relay_ : server_)),
      config_(pinned_config(identity)) {}

// This is a plain function, not a coroutine: the endpoint is bound during the call, and the
// awaitable it returns covers only the dial. Later calls reuse the endpoint.
asio::awaitable<Result<std::shared_ptr<QuicConnection>>> QuicPeers::connect() {
    // Bound at the first dial: binding starts this process's runtime, after
    // which no other peers may be forked.
    if (!client_) client_ = must(QuicEndpoint::bind({asio::ip::address_v4::loopback(), 0}));
    return client_->connect(server_address_, config_, "orvane");
}

double QuicPeers::server_cpu_seconds() {
    double seconds = 0;
    for (testing::PeerProcess* process : {&server_, relay_.get()}) {
        if (process == nullptr) continue;
        // Each request is paired with one blocking read of its reply, so calls must not overlap on
        // the same channel.
        process->channel().send("cpu");
        seconds += std::stod(process->channel().receive());
    }
    return seconds;
}

Throughput quic_streams(QuicPeers& peers, std::size_t streams, std::size_t total) {
    // `streams` must not be zero. 64 MiB over 4 streams gives shares of 16 chunks, while 10 MiB
    // over 3 does not divide evenly and is refused.
    const std::size_t share = total / streams;
    if (share * streams != total || share % chunk_bytes != 0) {
        throw std::invalid_argument("each stream must carry whole 1 MiB chunks");
    }
    // This coroutine and `send` take what they need as parameters, which are kept in the coroutine
    // frame; captures would live only as long as the lambda object.
    auto dial = [](QuicPeers* peers) -> asio::awaitable<std::shared_ptr<QuicConnection>> {
        co_return must(co_await peers->connect());
    };
    auto connection = must(Runtime::get().block_on(dial(&peers)));

    auto send = [](std::shared_ptr<QuicConnection> connection, std::size_t share,
                   Route route) -> asio::awaitable<std::uint64_t> {
        auto stream = must(co_await connection->open_stream());
        co_await write_payload(*stream.send, route, share);
        // The far end answers only once it has read the stream's end, so without this the read
        // below would wait forever.
        must(co_await stream.send->finish());
        co_return co_await read_count(*stream.recv);
    };

    // CPU time is sampled outside the timed span on both sides, so asking the child processes does
    // not add to the seconds.
    const double cpu_before = cpu_seconds_used() + peers.server_cpu_seconds();
    const auto start = Clock::now();
    std::vector<std::future<std::uint64_t>> senders;
    for (std::size_t i = 0; i < streams; ++i) {
        senders.push_back(asio::co_spawn(Runtime::get().executor(), send(connection, share, peers.route()),
                                         asio::use_future));
    }
    std::uint64_t received = 0;
    // Blocks until that stream's answer is in, and rethrows here whatever its coroutine threw.
    for (auto& sender : senders) received += sender.get();
    const double seconds = seconds_since(start);
    const double cpu_after = cpu_seconds_used() + peers.server_cpu_seconds();
    if (received != total) throw std::runtime_error("QUIC streams lost bytes");
    connection->close(0, "done");
    return {seconds, cpu_after - cpu_before};
}

}  // namespace ov::bench
