/*
 * Takes a viewer from its first plain frame to agreed session keys. admit_viewer gets the Hello
 * from read_hello, matches it against the pending sessions, derives the keys from the host's
 * identity secret, a fresh ephemeral secret and the viewer's key, and answers with the ephemeral
 * public key. A failed step ends the handshake with its error, and the later steps do not run.
 */
#include "client/host/handshake.hpp"

#include <sodium.h>

#include <array>
#include <variant>

#include "proto/crypto/x25519.hpp"
#include "proto/framing/framing.hpp"

namespace ov::client {
namespace {

constexpr std::string_view expected_hello = "expected Hello";

// Wipes the session secret a Hello carried once the Hello is dropped.
struct HelloSecretWipe {
    proto::to_host::Hello& hello;
    ~HelloSecretWipe() { sodium_memzero(hello.secret.data(), hello.secret.size()); }
};

}  // namespace

asio::awaitable<Result<proto::to_host::Hello>> read_hello(proto::RecvStream& recv) {
    std::array<std::uint8_t, proto::frame_header_size> header{};
    Result<bool> got_header = co_await recv.read_exact(header);
    if (!got_header.ok()) co_return std::move(got_header).error().context("read message length");
    if (!*got_header) co_return Error(std::string(expected_hello));

    // The prefix is little-endian: the bytes 0, 1, 0, 0 give a length of 256.
    const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                 std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
    if (length > max_hello_frame) co_return proto::message_too_large(length);

    std::vector<std::uint8_t> body(length);
    Result<bool> got_body = co_await recv.read_exact(body);
    if (!got_body.ok()) co_return std::move(got_body).error().context("read message body");
    if (!*got_body) co_return Error("read message body", Error(std::string(proto::stream_ended_early)));

    Result<proto::ViewerToHost> message = proto::decode<proto::ViewerToHost>(body);
    // Comes before the result is checked, so the plain body is wiped even when decoding failed.
    sodium_memzero(body.data(), body.size());
    if (!message.ok()) co_return std::move(message).error().context("decode message");
    auto* hello = std::get_if<proto::to_host::Hello>(&*message);
    if (hello == nullptr) co_return Error(std::string(expected_hello));
    co_return std::move(*hello);
}

asio::awaitable<Result<Admission>> admit_viewer(Shared& shared, proto::SendStream& send,
                                                proto::RecvStream& recv, const std::function<void()>& taken) {
    Result<proto::to_host::Hello> read = co_await read_hello(recv);
    if (!read.ok()) co_return std::move(read).error();
    proto::to_host::Hello& hello = *read;
    // Declared after read, so it is destroyed first, while the Hello it refers to still exists; it
    // covers every return from here on.
    const HelloSecretWipe wipe{hello};

    Result<VerifiedSession> admitted = shared.pending.admit(hello.session_id, hello.secret, hello.viewer_key);
    if (!admitted.ok()) co_return std::move(admitted).error();
    // Runs before the key steps, so it has been called even if one of them fails.
    if (taken) taken();

    const proto::SecretKey ephemeral = proto::generate_secret();
    Result<proto::SessionKeys> keys =
        proto::host_keys(shared.trust.identity_secret, ephemeral, hello.viewer_key, hello.session_id);
    if (!keys.ok()) co_return std::move(keys).error();

    // Built only once the keys exist, so a viewer key that host_keys refuses gets no HostKey.
    const proto::HostToViewer host_key = proto::to_viewer::HostKey{proto::public_key(ephemeral)};
    Result<void> written = co_await proto::write_msg(send, host_key);
    if (!written.ok()) co_return std::move(written).error();
    // Only the id and codecs are moved out of the Hello; its secret stays behind for the wipe.
    co_return Admission{std::move(hello.session_id), std::move(hello.codecs), std::move(*keys)};
}

}  // namespace ov::client
