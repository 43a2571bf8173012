#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ov::app {

// Symbols are named as the windows name them ("doc.on.doc", "server.rack")
// and drawn from the Adwaita theme's symbolic icons, tinted: with `tint` when
// given, otherwise with the text colour of the palette at the time they are
// painted, so they follow the appearance. A few carry a drawn slash or a
// small badge of a second icon.

// Selects the icon theme the symbols come from. Call once, after the
// QGuiApplication exists.
void installSymbolTheme();

// The icon of a symbol; a null icon for a name that is not in the registry.
QIcon symbol(QStringView name, std::optional<QColor> tint = std::nullopt);

// Every symbol name the registry knows.
QStringList symbolNames();

// The theme icon a symbol is drawn from, empty for an unknown name.
QString themeIconName(QStringView name);

// The symbol for the platform a device reported: "laptopcomputer", "pc",
// "server.rack", "iphone" or "smartphone". The comparison is exact and
// case-sensitive; anything unknown, and none, is a laptop.
QString platformSymbol(const std::optional<QString>& platform);

}  // namespace ov::app
