// Every text the program shows has an English entry in the catalogue, and
// the reading of the sources that this check rests on.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

#include "tests/app/shell/source_texts.hpp"
#include "tests/app/shell/text_language.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app::testing {
namespace {

struct ReadingCase {
    const char* source;
    std::vector<std::pair<const char*, const char*>> texts;  // each text, and the call it opens
};

TEST(SourceTexts, ReadsTheLiteralsAsTheCompilerJoinsThem) {
    const ReadingCase cases[] = {
        {R"(label->setText(L(u"Reabrir"_s));)", {{"Reabrir", "L"}}},
        {R"(kit::L(QStringLiteral("Pantalla %d"), n))", {{"Pantalla %d", "kit::L"}}},
        {R"(L( "Inicia sesión: " // first part
               u"y verás tus equipos"_s);)",
         {{"Inicia sesión: y verás tus equipos", "L"}}},
        {R"(pill->setText(u"En línea"_s);)", {{"En línea", "setText"}}},
        {R"(URL("a"); html("b"); x.L("c");)", {{"a", "URL"}, {"b", "html"}, {"c", "L"}}},
        {R"(const char* k = "comillas \"dentro\"\n";)", {{"comillas \"dentro\"\n", ""}}},
        {R"(// L("comentario")
            /* L("otro") */ int n = 100'000; char q = '"'; if (c == u'"') L("sí");)",
         {{"sí", "L"}}},
        {R"x(auto json = R"({"id": 1})"; auto w = L"ancho";)x", {{R"({"id": 1})", ""}, {"ancho", ""}}},
        {R"(return Error("salida de sonido", Error(pa_strerror(e)));)", {{"salida de sonido", "Error"}}},
        {R"(return CoreError::invalid_argument(std::string("sin clave"));)",
         {{"sin clave", "CoreError::invalid_argument"}}},
        {R"(co_return std::move(x).error().context("resolver " + host);)", {{"resolver ", "context"}}},
        {R"(Error(std::string(name) + ": debe"); f(a, "b"); x = QStringLiteral("c");)",
         {{": debe", ""}, {"b", ""}, {"c", ""}}},
    };
    for (const ReadingCase& c : cases) {
        std::vector<std::pair<QString, QString>> expected;
        for (const auto& [text, call] : c.texts)
            expected.emplace_back(QString::fromUtf8(text), QString::fromUtf8(call));
        std::vector<std::pair<QString, QString>> read;
        for (const SourceText& text : sourceTexts(QString::fromUtf8(c.source))) {
            read.emplace_back(text.text, text.call);
        }
        EXPECT_EQ(read, expected) << c.source;
    }
}

TEST(SourceTexts, CountsLinesFromOne) {
    const auto texts = sourceTexts(u"int a;\n/* x\n y */ f(\"uno\"\n  \"dos\");\ng(\"tres\");");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].line, 3);
    EXPECT_EQ(texts[1].line, 5);
}

TEST(SourceTexts, KeepsTheCommentsApart) {
    const SourceReading reading = readSource(
        u"// uno \"dos\"\nf(\"tres\" /* cuatro */ \"cinco\"); /* seis\n */ g('/', \"//\"); f(\"x\") // y");
    EXPECT_EQ(reading.comments,
              (std::vector<QString>{QStringLiteral(" uno \"dos\""), QStringLiteral(" cuatro "),
                                    QStringLiteral(" seis\n "), QStringLiteral(" y")}));
    EXPECT_EQ(reading.code.simplified(), QStringLiteral("f( ); g( , ); f( )"));
    std::vector<QString> texts;
    for (const SourceText& text : reading.texts) texts.push_back(text.text);
    EXPECT_EQ(texts,
              (std::vector<QString>{QStringLiteral("trescinco"), QStringLiteral("//"), QStringLiteral("x")}));
}

// The English catalogue: each Spanish text that has an English text, with it.
QHash<QString, QString> englishEntries() {
    QFile file(QStringLiteral(OV_SOURCE_DIR "/kit/l10n/orvane_en.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QHash<QString, QString> entries;
    QXmlStreamReader catalogue(&file);
    QString source;
    while (!catalogue.atEnd()) {
        if (catalogue.readNext() != QXmlStreamReader::StartElement) continue;
        if (catalogue.name() == u"source") {
            source = catalogue.readElementText();
        } else if (catalogue.name() == u"translation") {
            const bool usable = catalogue.attributes().value(QStringLiteral("type")).isEmpty();
            const QString english = catalogue.readElementText();
            if (!english.isEmpty() && usable) entries.insert(source, english);
        }
    }
    EXPECT_FALSE(catalogue.hasError()) << catalogue.errorString().toStdString();
    return entries;
}

// A small language of its own: English from "the other computer…", Spanish
// from "el otro equipo…", as the catalogue and the comments teach it.
TEST(TextLanguage, TellsSpanishTextsFromEnglishOnes) {
    const TextLanguage language(
        {QStringLiteral("The other computer did not answer the server"), QStringLiteral("malformed token"),
         QStringLiteral("no packet from the peer for %1 ms; stream closed")},
        {QStringLiteral("El otro equipo no ha respondido al servidor"), QStringLiteral("token mal formado"),
         QStringLiteral("%@ (protocolo %@)"), QStringLiteral("token ilegible")});
    for (const char* spanish : {"no se ha podido enviar la orden de encendido", "¿Seguro?",
                                "Conexión perdida", "Salida de sonido", "Demasiadas sesiones pendientes",
                                "Descarga cancelada", " (protocolo ", "Servidor", "token ilegible"}) {
        EXPECT_TRUE(language.looksSpanish(QString::fromUtf8(spanish))) << spanish;
        EXPECT_FALSE(language.readsAsEnglish(QString::fromUtf8(spanish))) << spanish;
    }
    for (const char* english :
         {"no packet from the peer for %1 ms", "Orvane theme: no icon for the symbol", "CON", "es",
          "%Y-%m-%dT%H:%M:%S.%e %^%l%$ orvane: %v", "lucia@talleresferrer.es", "token"}) {
        EXPECT_FALSE(language.looksSpanish(QString::fromUtf8(english))) << english;
    }
    // Read as English only when every word is an English one: a Spanish
    // word that no Spanish text taught yet is not English.
    for (const char* english : {"stream closed", "the peer did not answer", "QUIC stream closed", "a"}) {
        EXPECT_TRUE(language.readsAsEnglish(QString::fromUtf8(english))) << english;
    }
    for (const char* unknown : {"sonido", "stream cerrado", "the peer did not answer: clave"}) {
        EXPECT_FALSE(language.readsAsEnglish(QString::fromUtf8(unknown))) << unknown;
    }
}

TEST(TextLanguage, IdentifiersSpellTheirWords) {
    EXPECT_EQ(identifierWords(QStringLiteral("readSessionToken(QUICStream& x); read_session_token")),
              QStringLiteral("read Session Token(QUIC Stream& x); read_session_token"));
}

TEST(TextLanguage, CommentsLeaveWhatTheyQuote) {
    EXPECT_EQ(
        withoutQuotations(QStringLiteral(R"( fails with "sesión cambiada", or «Reabrir» and “Cerrar”.)")),
        QStringLiteral(" fails with , or  and ."));
}

// Files whose Spanish texts are no catalogue's: the demo's canned account,
// devices and files are shown as written, the relative times carry their
// words for both languages, the settings window reads the engine's version
// text by its form, and a received file without a name is saved under a
// name of the engine's.
bool keepsItsOwnWords(const QString& path) {
    static const QStringList files{QStringLiteral("/app/theme/relative_time.cpp"),
                                   QStringLiteral("/client/lib/version.cpp"),
                                   QStringLiteral("/app/settings/core_version_text.cpp"),
                                   QStringLiteral("/client/files/file_names.cpp")};
    return path.section(u'/', -1).contains(u"demo") ||
           std::any_of(files.begin(), files.end(), [&](const QString& file) { return path.endsWith(file); });
}

// The text of its own that a piece of a message is: a cause or a detail
// completes "respuesta inesperada del servidor: " when the message is made,
// and each text of such a chain is translated on its own.
QString linkOf(const QString& text) {
    QString link = text;
    if (link.startsWith(u": ")) link.remove(0, 2);
    if (link.endsWith(u": ")) link.chop(2);
    return link;
}

// Whether a text given to `call` is the message of an engine error, which
// is shown, whatever its letters, unless it is written in English.
bool makesAnError(const QString& call) {
    static const QStringList makers{QStringLiteral("Error"), QStringLiteral("CoreError::invalid_argument"),
                                    QStringLiteral("context"), QStringLiteral("errno_error"),
                                    QStringLiteral("gnutls::error")};
    return makers.contains(call);
}

// Which of the texts of a folder's sources reach a window.
enum class Shown {
    // None: the tests' and tools' sources only teach their English words.
    none,
    // The texts given to L.
    localised,
    // Besides those, every text written in Spanish and every engine error's
    // message not written in English: the application's own, and the
    // messages of the engine and the web client, which the program shows
    // through L.
    localisedAndSpanish,
};

struct SourceFolder {
    const char* path;
    Shown shown;
};

constexpr SourceFolder sourceFolders[] = {
    {"app", Shown::localisedAndSpanish},
    {"kit", Shown::localised},
    {"client", Shown::localisedAndSpanish},
    {"proto", Shown::localisedAndSpanish},
    {"bridge", Shown::localisedAndSpanish},
    {"bindings", Shown::localisedAndSpanish},
    {"services", Shown::localisedAndSpanish},
    {"testing", Shown::none},
    {"tests", Shown::none},
    {"bench", Shown::none},
};

// The program's sources: each file with its texts and comments.
struct SourceFile {
    QString path;
    const SourceFolder* folder;
    SourceReading reading;
};

std::vector<SourceFile> programSources() {
    std::vector<SourceFile> sources;
    for (const SourceFolder& folder : sourceFolders) {
        QDirIterator files(QStringLiteral(OV_SOURCE_DIR "/") + QString::fromUtf8(folder.path),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.hpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            sources.push_back({path, &folder, readSource(QString::fromUtf8(file.readAll()))});
        }
    }
    return sources;
}

// English words of the engine's messages that no translation, comment or
// identifier of ours uses.
const QString kMoreEnglishWords = QStringLiteral("initialised exhausted");

// The program's two languages as its own texts write them: English in the
// catalogue's translations, in the comments of every source and in the
// program's identifiers, Spanish in the catalogue's sources.
TextLanguage programLanguage(const QHash<QString, QString>& english, const std::vector<SourceFile>& sources) {
    QStringList englishTexts = english.values();
    englishTexts.append(kMoreEnglishWords);
    for (const SourceFile& source : sources) {
        for (const QString& comment : source.reading.comments)
            englishTexts.append(withoutQuotations(comment));
        if (source.folder->shown != Shown::none) englishTexts.append(identifierWords(source.reading.code));
    }
    return TextLanguage(englishTexts, english.keys());
}

struct MissingText {
    QString where;
    QString text;
    // Why the text counts as shown.
    const char* reason;
};

// The texts of the program's sources that are shown to the user and have
// no English entry.
std::vector<MissingText> textsWithoutEnglish(const std::vector<SourceFile>& sources,
                                             const QHash<QString, QString>& english,
                                             const TextLanguage& language) {
    std::vector<MissingText> missing;
    for (const SourceFile& source : sources) {
        if (source.folder->shown == Shown::none) continue;
        const bool spanishIsShown =
            source.folder->shown == Shown::localisedAndSpanish && !keepsItsOwnWords(source.path);
        for (const SourceText& text : source.reading.texts) {
            const QString link = linkOf(text.text);
            const char* reason = nullptr;
            if (text.localised()) {
                reason = "given to L";
            } else if (spanishIsShown && makesAnError(text.call)) {
                if (!language.readsAsEnglish(link))
                    reason = "an error's message not in English words of ours";
            } else if (spanishIsShown && language.looksSpanish(link)) {
                reason = "written in Spanish";
            }
            const QString key = text.localised() ? text.text : link;
            if (reason && !english.contains(key)) {
                missing.push_back(
                    {source.path.section(u'/', -2) + u':' + QString::number(text.line), key, reason});
            }
        }
    }
    return missing;
}

// The check over a small source of the engine's: what a window shows
// needs an entry, whatever its letters, and the engine's English does not.
TEST(EnglishCatalogue, FindsTheShownTextsOfASourceThatHaveNoEntry) {
    const QHash<QString, QString> english{
        {QStringLiteral("salida de sonido"), QStringLiteral("sound output")},
        {QStringLiteral("Pantalla %d"), QStringLiteral("Display %d")}};
    const TextLanguage language(
        {QStringLiteral("sound output; the stream was closed by the peer"), QStringLiteral("display")},
        english.keys());
    const struct {
        const char* source;
        const char* missing;  // empty when nothing is
    } cases[] = {
        {R"(return Error("protocolo desconocido");)", "protocolo desconocido"},
        {R"(return CoreError::invalid_argument("sesión cambiada");)", "sesión cambiada"},
        {R"(co_return std::move(e).error().context("leer mensaje");)", "leer mensaje"},
        {R"(constexpr std::string_view prefix = "respuesta del servidor: ";)", "respuesta del servidor"},
        {R"(Error(std::string(name) + ": sin sonido");)", "sin sonido"},
        {R"(const char* shown = "pantalla perdida";)", "pantalla perdida"},
        {R"(label->setText(kit::L(u"Pantalla %d de %d"_s, 1, 2));)", "Pantalla %d de %d"},
        {R"(return Error("salida de sonido", Error(pa_strerror(code)));)", ""},
        {R"(return Error("stream closed by the peer");)", ""},
        {R"(return Error("salida de sonido: ");)", ""},
        {R"(kit::L(u"Pantalla %d"_s, n);)", ""},
        {R"(log::warn("sound output", {{"error", "closed"}});)", ""},
    };
    const SourceFolder engine{"client", Shown::localisedAndSpanish};
    for (const auto& c : cases) {
        const std::vector<SourceFile> sources{{QStringLiteral("/src/client/audio/output.cpp"), &engine,
                                               readSource(QString::fromUtf8(c.source))}};
        QStringList missing;
        for (const MissingText& text : textsWithoutEnglish(sources, english, language))
            missing.append(text.text);
        EXPECT_EQ(missing.join(u'|'), QString::fromUtf8(c.missing)) << c.source;
    }
}

TEST(EnglishCatalogue, EveryTextTheProgramShowsHasAnEnglishEntry) {
    const QHash<QString, QString> english = englishEntries();
    const std::vector<SourceFile> sources = programSources();
    // The reading found the program's texts at all.
    int localised = 0;
    for (const SourceFile& source : sources) {
        if (source.folder->shown == Shown::none) continue;
        localised += static_cast<int>(std::count_if(source.reading.texts.begin(), source.reading.texts.end(),
                                                    [](const SourceText& text) { return text.localised(); }));
    }
    EXPECT_GT(localised, 150);
    for (const MissingText& text : textsWithoutEnglish(sources, english, programLanguage(english, sources))) {
        ADD_FAILURE() << text.where.toStdString() << ": no English entry for \"" << text.text.toStdString()
                      << "\" (" << text.reason << ")";
    }
}

// English quotes with “ ”, never with Spanish « ».
TEST(EnglishCatalogue, EnglishTextsUseEnglishQuotationMarks) {
    const QHash<QString, QString> english = englishEntries();
    for (auto entry = english.cbegin(); entry != english.cend(); ++entry) {
        EXPECT_FALSE(entry.value().contains(u'«') || entry.value().contains(u'»'))
            << entry.value().toStdString();
    }
}

}  // namespace
}  // namespace ov::app::testing
