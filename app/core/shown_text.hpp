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

// What becomes of a control character or a line separator in a text from
// the other computer.
enum class PeerControls {
    // Left out: a message or a name closes up around it.
    removed,
    // Each becomes U+FFFD: two file names stay told apart.
    marked,
};

// A text that the other computer sent (a reason, a status, an error, a
// display, device or file name, a viewer's label) as a window shows it:
// without C0 and C1 control characters (line breaks, tabs, escapes, bells),
// without the line and paragraph separators (U+2028, U+2029), and without
// invisible format characters: the bidirectional embeddings, overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069), which would turn the text
// around or carry its direction into the program's own words around it,
// zero-width spaces, soft hyphens, tags and the rest of that kind; then cut
// as capped() cuts. The directional marks (U+200E, U+200F, U+061C) stay:
// they open no direction of their own, and names in right-to-left scripts
// need them; so do the zero-width non-joiner and joiner (U+200C, U+200D),
// which shape Persian and Indic names and hold emoji sequences together.
QString shownPeerText(const QString& text, qsizetype limit, PeerControls controls = PeerControls::removed);
QString shownPeerText(const std::string& text, qsizetype limit,
                      PeerControls controls = PeerControls::removed);

// A name from the other computer (the viewer's label, a file or display
// name) as it stands inside a sentence of this program: shownPeerText(), set
// apart from the sentence between FIRST STRONG ISOLATE and POP DIRECTIONAL
// ISOLATE (U+2068, U+2069). The name keeps the direction of its own first
// letter and the sentence its own: a right-to-left name never turns the
// sentence around it, nor a left-to-right one a right-to-left translation.
// (shownPeerText() removed any isolate the other computer sent, so the two
// always pair.)
QString shownPeerName(const QString& text, qsizetype limit, PeerControls controls = PeerControls::removed);
QString shownPeerName(const std::string& text, qsizetype limit,
                      PeerControls controls = PeerControls::removed);

// A name already made fit to show (as shownPeerText() or a listing's shown
// name makes it), set apart from the sentence around it as shownPeerName()
// sets it.
QString setApart(const QString& shownName);

// How texts name a folder of this computer: its parent's name and its own,
// as the file manager shows them ("Descargas › Orvane", on an English
// desktop "Downloads › Orvane").
QString shownFolderName(const QString& folder);

}  // namespace ov::app
