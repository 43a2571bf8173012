#include "app/core/shown_text.hpp"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace ov::app {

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

}  // namespace ov::app
