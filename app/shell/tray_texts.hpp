#pragma once

#include <QString>

#include <optional>

#include "app/host/host_records.hpp"

namespace ov::app {

// The tray's texts and symbol for the host's state, localised.

// "Tu número: 205 718 643", or "…" for the number while there is none.
QString trayNumberLine(const std::optional<QString>& remoteID);
// One line for the state: connecting, available, offline with its reason,
// or who is viewing this computer.
QString trayStatusLine(const HostState& state);
// The symbol that stands for the state in the tray.
QString traySymbol(const HostState& state);
// `text` shown literally in a menu entry: "&" marks no shortcut.
QString menuLiteral(QString text);

}  // namespace ov::app
