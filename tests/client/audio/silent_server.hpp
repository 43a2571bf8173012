#pragma once

#include <filesystem>
#include <string>

namespace ov::client::audio::testing {

// A sound-server socket that takes connections and never says a word.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The value for PULSE_SERVER.
    std::string server() const { return "unix:" + path(); }

private:
    std::string path() const { return (dir_ / "native").string(); }

    std::filesystem::path dir_;
    int fd_ = -1;
};

}  // namespace ov::client::audio::testing
