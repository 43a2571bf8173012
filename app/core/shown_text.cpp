#include "app/core/shown_text.hpp"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace ov::app {
namespace {

// C0 and C1 control characters: line breaks, tabs, escapes, bells, NEL, CSI.
bool isControl(QChar character) {
    const char16_t unit = character.unicode();
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

// Embeddings, overrides and their end (U+202A to U+202E), isolates and
// their end (U+2066 to U+2069): each sets the direction of the text after it.
bool isDirectionFormat(QChar character) {
    const char16_t unit = character.unicode();
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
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

QString shownPeerText(QString text, qsizetype limit, PeerControls controls) {
    if (controls == PeerControls::marked) {
        std::replace_if(text.begin(), text.end(), isControl, QChar(QChar::ReplacementCharacter));
    }
    text.removeIf([](QChar character) { return isControl(character) || isDirectionFormat(character); });
    // Cut only what is shown: the characters left out take no room.
    return capped(std::move(text), limit);
}

QString shownPeerText(const std::string& text, qsizetype limit, PeerControls controls) {
    return shownPeerText(QString::fromStdString(text), limit, controls);
}

}  // namespace ov::app
