/*
 * Sorts texts into Spanish and English by looking their words up in sets, with no grammar
 * involved. The constructor reduces sample texts of both languages to sets of lower-case words;
 * the two queries split a text in the same way, on runs of letters, and look up its words. Two
 * free functions turn source code and comments into texts fit for such queries, one by spacing out
 * identifiers, the other by dropping quoted passages.
 */
#include "tests/app/shell/text_language.hpp"

#include <QRegularExpression>

#include <algorithm>

namespace ov::app::testing {
namespace {

QStringList wordsOf(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QStringList words;
    for (const QRegularExpressionMatch& found : word.globalMatch(text)) words.append(found.captured());
    return words;
}

QSet<QString> lowerCaseWordsOf(const QStringList& texts) {
    QSet<QString> words;
    for (const QString& text : texts) {
        for (const QString& word : wordsOf(text)) words.insert(word.toLower());
    }
    return words;
}

// `word` in lower case when it is written as in a sentence (all lower case,
// or capitalised at its start); empty when it is not, as in "CON".
QString sentenceWord(const QString& word) {
    const QString lower = word.toLower();
    // Comparing what follows the first letter lets "Hay" and "hay" through as "hay" but turns
    // "CON" into an empty string, because "ON" differs from "on". `word` must not be empty, since
    // sliced(1) needs one character to skip.
    return word == lower || word.sliced(1) == lower.sliced(1) ? lower : QString();
}

// Words that Spanish texts are full of and no English text, key or name of
// ours holds; "no" and "es" are English and a language code too.
bool isSpanishFunctionWord(const QString& word) {
    static const QSet<QString> words{
        QStringLiteral("de"),         QStringLiteral("del"),        QStringLiteral("la"),
        QStringLiteral("las"),        QStringLiteral("el"),         QStringLiteral("los"),
        QStringLiteral("se"),         QStringLiteral("sin"),        QStringLiteral("para"),
        QStringLiteral("por"),        QStringLiteral("con"),        QStringLiteral("una"),
        QStringLiteral("hay"),        QStringLiteral("mal"),        QStringLiteral("al"),
        QStringLiteral("debe"),       QStringLiteral("otro"),       QStringLiteral("otra"),
        QStringLiteral("que"),        QStringLiteral("falta"),      QStringLiteral("faltan"),
        QStringLiteral("demasiados"), QStringLiteral("demasiadas"), QStringLiteral("descarga"),
    };
    return words.contains(word);
}

bool isAcronym(const QString& word) {
    return word.size() > 1 && word == word.toUpper();
}

}  // namespace

// englishWords_ is declared first in the class and so is ready when spanishWords_ subtracts it. A
// word found in both samples therefore counts as English and is no sign of Spanish.
TextLanguage::TextLanguage(const QStringList& english, const QStringList& spanish)
    : englishWords_(lowerCaseWordsOf(english)), spanishWords_(lowerCaseWordsOf(spanish) - englishWords_) {}

bool TextLanguage::looksSpanish(const QString& text) const {
    static const QString marks = QStringLiteral("áéíóúüñÁÉÍÓÚÑ¿¡«»");
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return marks.contains(c); })) return true;
    const QStringList words = wordsOf(text);
    return std::any_of(words.begin(), words.end(), [this](const QString& word) {
        const QString inSentence = sentenceWord(word);
        return isSpanishFunctionWord(inSentence) || spanishWords_.contains(inSentence);
    });
}

bool TextLanguage::readsAsEnglish(const QString& text) const {
    if (looksSpanish(text)) return false;
    const QStringList words = wordsOf(text);
    // A text without letters passes, because all_of is true for an empty list.
    return std::all_of(words.begin(), words.end(), [this](const QString& word) {
        return word.size() == 1 || isAcronym(word) || englishWords_.contains(word.toLower());
    });
}

QString identifierWords(const QString& code) {
    // Both alternatives match a position and no character, so the replacement only inserts spaces:
    // "openHome" splits before "H", and "QRScreen" before "Sc", which keeps a run of capitals
    // together.
    static const QRegularExpression wordStart(
        QStringLiteral("(?<=\\p{Ll})(?=\\p{Lu})|(?<=\\p{Lu})(?=\\p{Lu}\\p{Ll})"));
    return QString(code).replace(wordStart, QStringLiteral(" "));
}

QString withoutQuotations(const QString& comment) {
    static const QRegularExpression quotation(QStringLiteral("\"[^\"]*\"|«[^»]*»|“[^”]*”"));
    return QString(comment).remove(quotation);
}

}  // namespace ov::app::testing
