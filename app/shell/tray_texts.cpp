/*
 * Turns the host's number and state into the localised lines and the symbol name that the tray
 * item and its menu share. The functions keep no state, so callers ask again after each change.
 * The lines come back unescaped, which suits the tooltip; the menu passes them through menuLiteral
 * first.
 */
#include "app/shell/tray_texts.hpp"

#include "app/core/shown_text.hpp"
#include "app/theme/remote_id_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

QString trayNumberLine(const std::optional<QString>& remoteID) {
    const QString number = remoteID ? RemoteIDFormat::format(*remoteID) : QStringLiteral("…");
    return kit::L(QStringLiteral("Tu número: %@"), number);
}

QString trayStatusLine(const HostState& state) {
    switch (state.kind) {
        case HostState::Kind::offline:
            // The message is itself looked up for translation before it goes into the sentence.
            return kit::L(QStringLiteral("Sin conexión: %@"), kit::L(state.message));
        case HostState::Kind::sharing:
            return kit::L(QStringLiteral("%@ está viendo este equipo"),
                          shownPeerName(state.label, maxShownName));
        case HostState::Kind::starting:
            return kit::L(QStringLiteral("Conectando…"));
        case HostState::Kind::online:
            return kit::L(QStringLiteral("Disponible para conexiones"));
    }
    return {};
}

QString traySymbol(const HostState& state) {
    switch (state.kind) {
        case HostState::Kind::offline:
            return QStringLiteral("display.trianglebadge.exclamationmark");
        case HostState::Kind::sharing:
            return QStringLiteral("display.and.arrow.down");
        case HostState::Kind::starting:
        case HostState::Kind::online:
            break;
    }
    return QStringLiteral("display");
}

QString menuLiteral(QString text) {
    // "R&D" becomes "R&&D", which a menu draws as "R&D"; escaping twice would show a doubled sign.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace ov::app
