#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "bindings/records.hpp"

namespace ov::app {

// One callback of the engine host, carried to the main thread. The values are
// the callback's own, unchanged.
namespace host_event {

struct Incoming {
    std::string sessionId;
    std::string label;
    bool unattended = false;
};
struct Connected {
    bool direct = false;
    std::string securityCode;
    std::vector<bindings::VideoCodec> codecs;
};
struct Clipboard {
    std::string text;
};
struct FilesReceived {
    std::string folder;
    std::vector<std::string> names;
};
struct FilesDownloaded {
    std::vector<std::string> names;
};
// A file the viewer sent did not fit on the files folder's disk.
struct FileRefusedForRoom {
    std::uint64_t roomNeeded = 0;
};
struct SelectDisplay {
    std::uint32_t displayId = 0;
};
struct AudioSending {
    bool sending = false;
};
struct Error {
    std::string message;
};
// The viewer's session ended.
struct Disconnected {};
// The link to the signalling server was lost.
struct ServerLost {};

}  // namespace host_event

using HostEvent =
    std::variant<host_event::Incoming, host_event::Connected, host_event::Clipboard,
                 host_event::FilesReceived, host_event::FilesDownloaded, host_event::FileRefusedForRoom,
                 host_event::SelectDisplay, host_event::AudioSending, host_event::Error,
                 host_event::Disconnected, host_event::ServerLost>;

}  // namespace ov::app
