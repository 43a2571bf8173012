/*
 * Reduces any text to at most nine ASCII digits. format() only adds spaces to that result, so both
 * functions agree on which digits count.
 */
#include "app/theme/remote_id_format.hpp"

#include <QChar>
#include <QTextBoundaryFinder>

namespace ov::app::RemoteIDFormat {
namespace {

constexpr qsizetype kRemoteIDLength = 9;

// `character` must not be empty. A surrogate pair is joined, since some decimal digits lie beyond
// the first 65536 code points.
char32_t firstCodePoint(QStringView character) {
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(character[0], character[1]);
    }
    return character[0].unicode();
}

// A user-perceived character counts as a digit when its first code point is
// a decimal digit of any script.
QString asciiDigits(QStringView text) {
    QString kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (kept.size() < kRemoteIDLength) {
        const qsizetype end = graphemes.toNextBoundary();
        // A negative position means the end of the text was passed, which is how a text with fewer
        // than nine digits ends.
        if (end < 0) break;
        const char32_t first = firstCodePoint(text.sliced(start, end - start));
        if (QChar::category(first) == QChar::Number_DecimalDigit) {
            kept.append(QChar(u'0' + QChar::digitValue(first)));
        }
        start = end;
    }
    return kept;
}

}  // namespace

QString digits(QStringView text) {
    return asciiDigits(text);
}

QString format(QStringView text) {
    const QString kept = asciiDigits(text);
    QString grouped;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // A space goes in before digits 4 and 7, so none trails: 1234567 gives "123 456 7".
        if (i > 0 && i % 3 == 0) grouped.append(u' ');
        grouped.append(kept[i]);
    }
    return grouped;
}

}  // namespace ov::app::RemoteIDFormat
