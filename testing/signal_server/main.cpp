// orvane-test-server: the local signalling and relay server as a program, so
// that two Orvane instances can meet on one machine.
//
//   orvane-test-server <listen address> <port, 0 for any> <key file>
//
// The key file holds the fixture's Ed25519 token-signing public key as 64 hex
// digits. The first line printed is the server certificate's SHA-256
// fingerprint in hex, the second the address and port it listens on. It runs
// until SIGINT or SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "proto/tls/fingerprint.hpp"
#include "testing/signal_server/signal_server.hpp"

namespace {

int fail(const std::string& text) {
    std::cerr << "orvane-test-server: " << text << "\n";
    return 1;
}

std::string address_text(const asio::ip::udp::endpoint& endpoint) {
    std::ostringstream out;
    out << endpoint;
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: orvane-test-server <listen address> <port> <key file>");

    std::error_code parse_error;
    const auto address = asio::ip::make_address(argv[1], parse_error);
    if (parse_error) return fail(std::string("not an IP address: ") + argv[1]);
    const std::string_view port_text(argv[2]);
    std::uint16_t port = 0;
    const auto [end, port_error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_error != std::errc() || end != port_text.data() + port_text.size()) {
        return fail(std::string("not a port: ") + argv[2]);
    }
    std::ifstream key_file(argv[3]);
    if (!key_file) return fail(std::string("cannot read ") + argv[3]);
    const std::string key_text((std::istreambuf_iterator<char>(key_file)), std::istreambuf_iterator<char>());
    const auto key = ov::testing::parse_fixture_key(key_text);
    if (!key.ok()) return fail(key.error().text());

    // Every thread the server starts inherits this mask, so the signals reach sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Listening beyond this machine, peers are told every address the others advertise.
    auto server = ov::testing::SignalServer::start(
        {.listen = {address, port}, .token_key = *key, .loopback_addrs_only = address.is_loopback()});
    if (!server.ok()) return fail(server.error().text());
    std::cout << ov::proto::to_hex((*server)->fingerprint()) << "\n"
              << address_text((*server)->local_endpoint()) << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    return 0;
}
