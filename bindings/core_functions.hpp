#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bindings/records.hpp"

// The engine operations that need no engine object.
namespace ov::bindings {

// "0.1.0 (protocolo 4)": the engine's version and its peer protocol.
std::string coreVersion();

// A new X25519 key pair.
IdentityKey generateIdentityKey();

// The USB HID keyboard usage of a Windows set-1 scan code; 0 when it has none.
std::uint16_t hidFromWindowsScancode(std::uint16_t scanCode, bool extended);

// The public key of a 32-byte secret. Throws CoreError for any other length.
Bytes identityPublicKey(const Bytes& secret);

// This machine's network interfaces and default gateway. Queries the system.
NetworkInfo networkInfo();

// Asks the server to wake the device `wakeToken` names; blocks for up to
// 15 s. Returns how many hosts were asked to send the packet. Throws CoreError.
std::uint32_t wake(const ServerInfo& server, std::string_view wakeToken);

}  // namespace ov::bindings
