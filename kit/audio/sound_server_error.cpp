/*
 * Composes the user's message once, in the constructor, from the kind and the status number; the
 * library's own wording is looked up when asked for.
 */
#include "kit/audio/sound_server_error.hpp"

#include <pulse/error.h>

namespace ov::kit {

namespace {

std::string describe(SoundServerError::Kind kind, std::int32_t status) {
    const std::string code = " (" + std::to_string(status) + ")";
    switch (kind) {
        case SoundServerError::Kind::connect:
            return "No se pudo conectar con el servidor de sonido" + code;
        case SoundServerError::Kind::record:
            return "No se pudo capturar el audio del sistema" + code;
        case SoundServerError::Kind::lost:
            return "Se interrumpió la captura del audio del sistema" + code;
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // about a kind left out.
    return {};
}

}  // namespace

SoundServerError::SoundServerError(Kind kind, std::int32_t status)
    : std::runtime_error(describe(kind, status)), kind_(kind), status_(status) {}

std::string SoundServerError::detail() const {
    const char* text = pa_strerror(status_);
    // A std::string cannot be built from null.
    return text != nullptr ? text : "unknown error";
}

}  // namespace ov::kit
