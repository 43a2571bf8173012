#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace ov::app::testing {

// Tells the program's Spanish texts from its English ones by their words,
// having learnt the words of each language from texts known to be in it.
class TextLanguage {
public:
    // `english`: texts written in English, such as the catalogue's
    // translations and the program's comments; `spanish`: texts written in
    // Spanish, such as the catalogue's sources.
    TextLanguage(const QStringList& english, const QStringList& spanish);

    // Whether `text` has a letter or sign only Spanish writes, a word only
    // Spanish uses, or a word of the Spanish texts that no English text uses.
    bool looksSpanish(const QString& text) const;

    // Whether `text` does not look Spanish and every word of it is one the
    // English texts use, a single letter or an acronym such as "QUIC".
    bool readsAsEnglish(const QString& text) const;

private:
    QSet<QString> englishWords_;
    QSet<QString> spanishWords_;
};

// The identifiers of `code` as words: "readSessionToken" and
// "read_session_token" give "read Session Token" and "read session token".
QString identifierWords(const QString& code);

// `comment` without the passages it quotes ("…", «…», “…”), which are often
// the program's Spanish texts.
QString withoutQuotations(const QString& comment);

}  // namespace ov::app::testing
