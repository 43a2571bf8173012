#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain records the engine shares with the application.
namespace ov::client {

// Where a signalling (or relay) server is, and the SHA-256 fingerprint its
// certificate must have, as hex text.
struct ServerInfo {
    std::string host;
    std::uint16_t port = 0;
    std::string cert_sha256;

    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

// One screen size in pixels.
struct Resolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// One usable IPv4 address of a network interface, as reported for wake-on-LAN.
struct NetworkCard {
    std::string mac;
    std::string ipv4;
    std::uint8_t prefix = 0;
    bool wired = false;

    friend bool operator==(const NetworkCard&, const NetworkCard&) = default;
};

// A host's network interfaces and the MAC address of its default gateway.
struct NetworkInfo {
    std::vector<NetworkCard> cards;
    std::optional<std::string> gateway_mac;

    friend bool operator==(const NetworkInfo&, const NetworkInfo&) = default;
};

}  // namespace ov::client
