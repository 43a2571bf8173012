/*
 * Makes labels that show their text literally, never as rich text, and shortens long names.
 */
#include "app/home/home_labels.hpp"

#include <QLabel>
#include <QTextBoundaryFinder>

namespace ov::app {

QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(style));
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString shownName(const QString& name) {
    if (name.size() <= maxShownName) return name;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    // Leaves room for the ellipsis: 130 units become 119 plus one. If 119 falls inside a
    // character, the cut moves back before it.
    characters.setPosition(maxShownName - 1);
    if (!characters.isAtBoundary()) characters.toPreviousBoundary();
    return name.left(characters.position()) + u'\u2026';
}

}  // namespace ov::app
