#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ov::kit {

// A failure of system audio capture, as the sound server reported it. Its
// text is the Spanish text shown to users, with the server's error code.
class SoundServerError : public std::runtime_error {
public:
    enum class Kind {
        connect,  // the sound server could not be reached
        record,   // the server refused to record its default output
        lost,     // the server, or its recording, ended while capturing
    };

    SoundServerError(Kind kind, std::int32_t status);

    Kind kind() const { return kind_; }
    // The sound server's error code (PA_ERR_...).
    std::int32_t status() const { return status_; }
    // The text shown to users, such as "No se pudo conectar con el servidor de sonido (6)".
    std::string description() const { return what(); }
    // The server library's own words for the status, for logs.
    std::string detail() const;

private:
    Kind kind_;
    std::int32_t status_;
};

}  // namespace ov::kit
