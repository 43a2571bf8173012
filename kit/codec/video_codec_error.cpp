/*
 * Builds the errors of the video encoder and decoder: the constructor has describe turn kind and
 * status into the user's text, which becomes the exception's message.
 */
#include "kit/codec/video_codec_error.hpp"

namespace ov::kit {

namespace {

std::string describe(VideoCodecError::Kind kind, std::int32_t status) {
    const std::string code = "(" + std::to_string(status) + ")";
    switch (kind) {
        case VideoCodecError::Kind::sessionCreation:
            return "No se pudo crear la sesión de vídeo " + code;
        case VideoCodecError::Kind::encode:
            return "Error al codificar " + code;
        case VideoCodecError::Kind::formatDescription:
            return "Parámetros de vídeo no válidos " + code;
        case VideoCodecError::Kind::decode:
            return "Error al decodificar " + code;
        case VideoCodecError::Kind::waitingForKeyframe:
            // Shown without a code, since waitingForKeyframe() passes a status of 0.
            return "Esperando un fotograma clave";
    }
    return {};
}

}  // namespace

// The base is built first, so what() already returns the text when description_ copies it.
VideoCodecError::VideoCodecError(Kind kind, std::int32_t status)
    : std::runtime_error(describe(kind, status)), kind_(kind), status_(status), description_(what()) {}

}  // namespace ov::kit
