/*
 * Defines the messages of both signalling directions as plain records and gathers each direction
 * into one variant. There is no encoding code here: put and get in value_codec.hpp walk the fields
 * that OV_WIRE_RECORD lists, so its argument order, not the member order, is the wire format. Both
 * variants number their alternatives from 0, so a receiver must know the direction before it
 * decodes: tag 6 is Ping one way and Pong the other.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "proto/messages/types.hpp"

// The messages between a client (host, viewer or waking device) and the signalling server.
// The position of a variant in its family is its tag on the wire.
namespace ov::proto {

namespace to_server {
struct Register {
    std::uint16_t version{};
    std::string device_token;
    std::vector<SocketAddr> addrs;
    OV_WIRE_RECORD(Register, version, (device_token, max_token_bytes), (addrs, max_addresses))
};
// Has the same field types in the same order as Register, so only the tag, 1 instead of 0, tells
// the two apart on the wire.
struct Connect {
    std::uint16_t version{};
    std::string session_token;
    std::vector<SocketAddr> addrs;
    OV_WIRE_RECORD(Connect, version, (session_token, max_token_bytes), (addrs, max_addresses))
};
struct Accept {
    std::string session_id;
    Bytes32 cert_sha256{};
    std::vector<SocketAddr> addrs;
    // cert_sha256 takes no bound because a Bytes32 is always 32 raw bytes; giving it one would
    // fail the bounds_fit check.
    OV_WIRE_RECORD(Accept, (session_id, max_id_bytes), cert_sha256, (addrs, max_addresses))
};
struct Reject {
    std::string session_id;
    std::string reason;
    OV_WIRE_RECORD(Reject, (session_id, max_id_bytes), (reason, max_text_bytes))
};
struct RelayRequest {
    std::string session_id;
    OV_WIRE_RECORD(RelayRequest, (session_id, max_id_bytes))
};
// The first frame of a relay stream.
struct JoinRelay {
    std::string session_id;
    Bytes32 secret{};
    OV_WIRE_RECORD(JoinRelay, (session_id, max_id_bytes), secret)
};
// No fields, so the whole message is its tag: the single byte 6.
struct Ping {
    OV_WIRE_RECORD(Ping)
};
struct Ready {
    OV_WIRE_RECORD(Ready)
};
struct WakeRequest {
    std::uint16_t version{};
    std::string wake_token;
    OV_WIRE_RECORD(WakeRequest, version, (wake_token, max_token_bytes))
};
}  // namespace to_server

using ClientToServer = std::variant<to_server::Register, to_server::Connect, to_server::Accept,
                                    to_server::Reject, to_server::RelayRequest, to_server::JoinRelay,
                                    to_server::Ping, to_server::Ready, to_server::WakeRequest>;

namespace to_client {
struct Registered {
    std::string remote_id;
    SocketAddr observed_addr;
    OV_WIRE_RECORD(Registered, (remote_id, max_id_bytes), observed_addr)
};
struct Welcome {
    SocketAddr observed_addr;
    OV_WIRE_RECORD(Welcome, observed_addr)
};
struct Incoming {
    std::string session_id;
    std::string user_id;
    // Encoded as the enumerator's number; decoding fails with unknown_variant on 2 or above.
    SessionMode mode{};
    std::vector<SocketAddr> viewer_addrs;
    Bytes32 secret{};
    std::string session_token;
    OV_WIRE_RECORD(Incoming, (session_id, max_id_bytes), (user_id, max_id_bytes), mode,
                   (viewer_addrs, max_addresses), secret, (session_token, max_token_bytes))
};
struct PeerInfo {
    std::string session_id;
    std::vector<SocketAddr> host_addrs;
    Bytes32 cert_sha256{};
    Bytes32 secret{};
    SessionMode mode{};
    OV_WIRE_RECORD(PeerInfo, (session_id, max_id_bytes), (host_addrs, max_addresses), cert_sha256, secret, mode)
};
struct StartRelay {
    std::string session_id;
    OV_WIRE_RECORD(StartRelay, (session_id, max_id_bytes))
};
struct Error {
    ErrorCode code{};
    std::string message;
    OV_WIRE_RECORD(Error, code, (message, max_text_bytes))
};
struct Pong {
    OV_WIRE_RECORD(Pong)
};
// Each element is six raw bytes, so one bound on the count is enough: two addresses take 1 + 12
// bytes after the tag.
struct Wake {
    std::vector<MacAddress> macs;
    OV_WIRE_RECORD(Wake, (macs, max_wake_macs))
};
struct WakeSent {
    std::uint32_t helpers{};
    OV_WIRE_RECORD(WakeSent, helpers)
};
}  // namespace to_client

using ServerToClient = std::variant<to_client::Registered, to_client::Welcome, to_client::Incoming,
                                    to_client::PeerInfo, to_client::StartRelay, to_client::Error,
                                    to_client::Pong, to_client::Wake, to_client::WakeSent>;

}  // namespace ov::proto
