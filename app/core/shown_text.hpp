#pragma once

#include <QString>

#include <string>

namespace ov::app {

// The longest message (a status, a reason, an error) and the longest name
// (a display, a folder) from the host or the engine that a session shows.
inline constexpr qsizetype maxShownMessage = 500;
inline constexpr qsizetype maxShownName = 120;

// `text` cut to at most `limit` characters, an ellipsis marking a cut; a
// cut never splits a character.
QString capped(QString text, qsizetype limit);
QString capped(const std::string& text, qsizetype limit);

// How texts name a folder of this computer: its parent's name and its own,
// as the file manager shows them ("Descargas › Orvane", on an English
// desktop "Downloads › Orvane").
QString shownFolderName(const QString& folder);

}  // namespace ov::app
