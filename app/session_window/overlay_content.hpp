#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "app/viewer/session_state.hpp"

namespace ov::app {

// What the user can do from the status overlay.
enum class OverlayAction {
    // "Cancelar" while connecting, "Cerrar" once closed: both close the
    // window and with it the session.
    cancel,
    close,
    // "Reintentar": starts the automatic reconnection afresh.
    retry,
    // "Volver a conectar": connects again from the start.
    reconnect,
};

// What covers the remote screen while a session is not connected: nothing
// while connected; a spinner with the reconnect line and the status text
// while connecting; the reason while closed. Texts are shown as they are.
struct OverlayContent {
    enum class Panel { none, connecting, closed };

    Panel panel = Panel::none;
    // "Se ha perdido la conexión. Reconectando… (intento n)" while an
    // automatic attempt runs.
    std::optional<QString> reconnectLine;
    // The status text or the reason; a connecting panel has none for an
    // empty status, a closed one always has one, empty or not.
    std::optional<QString> text;
    // The buttons, in order.
    std::vector<OverlayAction> actions;

    bool operator==(const OverlayContent&) const = default;
};

// The overlay of a session in `state`, at reconnect attempt `attempt` (0
// when not reconnecting), whose automatic reconnection `gaveUp` or not.
OverlayContent overlayContent(const ViewerSessionState& state, int attempt, bool gaveUp);

// The localised title of a button.
QString buttonTitle(OverlayAction action);

}  // namespace ov::app
