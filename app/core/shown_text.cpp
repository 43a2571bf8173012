#include "app/core/shown_text.hpp"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <string>
#include <utility>

namespace ov::app {
namespace {

// C0 and C1 control characters (line breaks, tabs, escapes, bells, NEL,
// CSI) and the line and paragraph separators (U+2028, U+2029): each breaks
// a text or acts on the terminal or the layout around it.
bool isControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029;
}

// Format characters that names need: the directional marks open no
// direction of their own, and names in right-to-left scripts need them; the
// zero-width non-joiner and joiner (U+200C, U+200D) part and join letters
// (Persian and Indic names) and hold emoji sequences together. None of them
// reorders text.
bool isNeededFormat(char32_t point) {
    return point == 0x200E || point == 0x200F || point == 0x061C || point == 0x200C || point == 0x200D;
}

// Invisible format characters: the embeddings, overrides and isolates that
// set the direction of the text after them (U+202A to U+202E, U+2066 to
// U+2069), zero-width spaces, the soft hyphen, the byte order mark,
// interlinear annotations, tag characters: all of Unicode's format category
// but the ones names need.
bool isHiddenFormat(char32_t point) {
    return QChar::category(point) == QChar::Other_Format && !isNeededFormat(point);
}

}  // namespace

QString shownFolderName(const QString& folder) {
    const QFileInfo shown(QDir::cleanPath(folder));
    return QFileInfo(shown.path()).fileName() + QStringLiteral(" › ") + shown.fileName();
}

QString capped(QString text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // Cut between characters as a reader sees them: never inside a
    // surrogate pair or before a combining mark.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(limit - 1);
    if (!characters.isAtBoundary()) characters.toPreviousBoundary();
    text.truncate(characters.position());
    text.append(QChar(0x2026));
    return text;
}

QString capped(const std::string& text, qsizetype limit) {
    return capped(QString::fromStdString(text), limit);
}

QString shownPeerText(const QString& text, qsizetype limit, PeerControls controls) {
    // By code point: tag characters lie outside the basic plane.
    std::u32string shown;
    for (const char32_t point : text.toUcs4()) {
        if (isHiddenFormat(point)) continue;
        if (isControl(point)) {
            if (controls == PeerControls::marked) shown.push_back(QChar::ReplacementCharacter);
            continue;
        }
        shown.push_back(point);
    }
    // Cut only what is shown: the characters left out take no room.
    return capped(QString::fromUcs4(shown.data(), static_cast<qsizetype>(shown.size())), limit);
}

QString shownPeerText(const std::string& text, qsizetype limit, PeerControls controls) {
    return shownPeerText(QString::fromStdString(text), limit, controls);
}

QString shownPeerName(const QString& text, qsizetype limit, PeerControls controls) {
    return setApart(shownPeerText(text, limit, controls));
}

QString setApart(const QString& shownName) {
    constexpr QChar firstStrongIsolate(0x2068);
    constexpr QChar popDirectionalIsolate(0x2069);
    return firstStrongIsolate + shownName + popDirectionalIsolate;
}

QString shownPeerName(const std::string& text, qsizetype limit, PeerControls controls) {
    return shownPeerName(QString::fromStdString(text), limit, controls);
}

}  // namespace ov::app
