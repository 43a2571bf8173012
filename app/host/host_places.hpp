#pragma once

#include <QString>

#include <cstdint>

#include "bindings/records.hpp"
#include "services/web/records.hpp"

// Where the host finds things on this computer.
namespace ov::app {

// The folder of received and downloaded files: the user's download folder
// (the XDG user directory, else the home folder's "Downloads"), then
// "Orvane". Named only, never created. Any thread.
QString hostFilesFolder();

// The current user's home folder, which a viewer may browse.
QString homeFolder();

// The id of the main display (XRandR's primary monitor, else the first);
// 0, which names the whole X screen, when there is no display to ask.
std::uint32_t mainDisplayID();

// This computer's network as the heartbeat reports it: the first 16 cards in
// the engine's order and the gateway's hardware address.
services::api::Network networkReport(const bindings::NetworkInfo& info);

}  // namespace ov::app
