/*
 * Maps a session state and the course of its reconnection to a plain description of the overlay,
 * and gives its buttons their titles. It returns values that can be compared and builds no
 * widgets.
 */
#include "app/session_window/overlay_content.hpp"

#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;

OverlayContent overlayContent(const ViewerSessionState& state, int attempt, bool gaveUp) {
    OverlayContent content;
    if (state.isConnecting()) {
        content.panel = OverlayContent::Panel::connecting;
        // Attempt 0 is not a reconnection and leaves the line unset; attempt 2 puts a 2 in place
        // of %d.
        if (attempt > 0)
            content.reconnectLine =
                L(QStringLiteral("Se ha perdido la conexión. Reconectando… (intento %d)"), attempt);
        if (!state.text().isEmpty()) content.text = L(state.text());
        content.actions = {OverlayAction::cancel};
    } else if (state.isClosed()) {
        content.panel = OverlayContent::Panel::closed;
        content.text = L(state.text());
        content.actions = {OverlayAction::close, gaveUp ? OverlayAction::retry : OverlayAction::reconnect};
    }
    // A state neither connecting nor closed arrives here untouched: no panel, no texts, no
    // buttons.
    return content;
}

QString buttonTitle(OverlayAction action) {
    switch (action) {
        case OverlayAction::cancel:
            return L(QStringLiteral("Cancelar"));
        case OverlayAction::close:
            return L(QStringLiteral("Cerrar"));
        case OverlayAction::retry:
            return L(QStringLiteral("Reintentar"));
        case OverlayAction::reconnect:
            return L(QStringLiteral("Volver a conectar"));
    }
    return {};
}

}  // namespace ov::app
