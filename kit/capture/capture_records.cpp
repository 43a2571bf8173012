/*
 * Turns each failure kind into the Spanish message that what() returns, while kind_ keeps the
 * value for code that must tell failures apart.
 */
#include "kit/capture/capture_records.hpp"

namespace ov::kit {

namespace {

std::string describe(ScreenCaptureError::Kind kind) {
    switch (kind) {
        case ScreenCaptureError::Kind::permissionDenied:
            return "Falta el permiso de Grabación de pantalla";
        case ScreenCaptureError::Kind::noDisplay:
            return "No se encontró la pantalla";
    }
    // Reached only by a value outside the enumerators, which then gets an empty message. With no
    // default label, a compiler can warn when a new kind has no text here.
    return {};
}

std::string describe(XCaptureError::Kind kind, const std::string& detail) {
    // An empty detail adds nothing; "MIT-SHM" with unsupported gives "El servidor X no permite
    // capturar la pantalla (MIT-SHM)".
    const std::string suffix = detail.empty() ? std::string() : " (" + detail + ")";
    switch (kind) {
        case XCaptureError::Kind::connect:
            return "No se pudo conectar con el servidor X" + suffix;
        case XCaptureError::Kind::connectionLost:
            return "Se perdió la conexión con el servidor X" + suffix;
        case XCaptureError::Kind::displayChanged:
            return "La configuración de la pantalla cambió" + suffix;
        case XCaptureError::Kind::unsupported:
            return "El servidor X no permite capturar la pantalla" + suffix;
        case XCaptureError::Kind::sharedMemory:
            return "No se pudo reservar memoria compartida para la captura" + suffix;
    }
    return {};
}

}  // namespace

ScreenCaptureError::ScreenCaptureError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

XCaptureError::XCaptureError(Kind kind, const std::string& detail)
    : std::runtime_error(describe(kind, detail)), kind_(kind) {}

}  // namespace ov::kit
