// Every text the program shows has an English entry in the catalogue, and
// the reading of the sources that this check rests on.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "tests/app/shell/source_texts.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app::testing {
namespace {

struct ReadingCase {
    const char* source;
    std::vector<std::pair<const char*, bool>> texts;  // each text, and whether it goes through L
};

TEST(SourceTexts, ReadsTheLiteralsAsTheCompilerJoinsThem) {
    const ReadingCase cases[] = {
        {R"(label->setText(L(u"Reabrir"_s));)", {{"Reabrir", true}}},
        {R"(kit::L(QStringLiteral("Pantalla %d"), n))", {{"Pantalla %d", true}}},
        {R"(L( "Inicia sesión: " // first part
               u"y verás tus equipos"_s);)",
         {{"Inicia sesión: y verás tus equipos", true}}},
        {R"(pill->setText(u"En línea"_s);)", {{"En línea", false}}},
        {R"(URL("a"); html("b"); x.L("c");)", {{"a", false}, {"b", false}, {"c", true}}},
        {R"(const char* k = "comillas \"dentro\"\n";)", {{"comillas \"dentro\"\n", false}}},
        {R"(// L("comentario")
            /* L("otro") */ int n = 100'000; char q = '"'; if (c == u'"') L("sí");)",
         {{"sí", true}}},
        {R"x(auto json = R"({"id": 1})"; auto w = L"ancho";)x", {{R"({"id": 1})", false}, {"ancho", false}}},
    };
    for (const ReadingCase& c : cases) {
        std::vector<std::pair<QString, bool>> expected;
        for (const auto& [text, localised] : c.texts)
            expected.emplace_back(QString::fromUtf8(text), localised);
        std::vector<std::pair<QString, bool>> read;
        for (const SourceText& text : sourceTexts(QString::fromUtf8(c.source))) {
            read.emplace_back(text.text, text.localised);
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

// Words that Spanish texts are full of and no English text, key or name of
// ours holds; "no" and "es" are English and a language code too.
bool isSpanishWord(const QString& word) {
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
    // As written in a sentence: all lower case, or capitalised at its start.
    const QString lower = word.toLower();
    return words.contains(lower) && (word == lower || word.sliced(1) == lower.sliced(1));
}

// A Spanish letter or sign, or a word only Spanish uses.
bool looksSpanish(const QString& text) {
    static const QString marks = QStringLiteral("áéíóúüñÁÉÍÓÚÑ¿¡«»");
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return marks.contains(c); })) return true;
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    for (const QRegularExpressionMatch& found : word.globalMatch(text)) {
        if (isSpanishWord(found.captured())) return true;
    }
    return false;
}

TEST(SourceTexts, TellsSpanishTextsFromEnglishOnes) {
    for (const char* spanish :
         {"no se ha podido enviar la orden de encendido", "¿Seguro?", "Conexión perdida", "Salida de sonido",
          "Demasiadas sesiones pendientes", "Descarga cancelada"}) {
        EXPECT_TRUE(looksSpanish(QString::fromUtf8(spanish))) << spanish;
    }
    for (const char* english :
         {"no packet from the peer for %1 ms", "Orvane theme: no icon for the symbol", "CON", "es",
          "%Y-%m-%dT%H:%M:%S.%e %^%l%$ orvane: %v", "lucia@talleresferrer.es"}) {
        EXPECT_FALSE(looksSpanish(QString::fromUtf8(english))) << english;
    }
}

// Files whose Spanish texts are no catalogue's: the demo's canned account,
// devices and files are shown as written, and the relative times carry
// their words for both languages.
bool keepsItsOwnWords(const QString& path) {
    const QString name = path.section(u'/', -1);
    return name.contains(u"demo") || name == u"relative_time.cpp";
}

// A piece that a cause or a detail completes when the message is made
// ("respuesta inesperada del servidor: " + what came): only the whole
// message is looked up, so no entry can stand for the piece.
bool isPieceOfAMessage(const QString& text) {
    return text.startsWith(u": ") || text.endsWith(u": ");
}

// Where the program's texts are written, and which of them reach a window.
struct SourceFolder {
    const char* path;
    // Besides the texts given to L, every text written in Spanish: the
    // application's own, and the messages of the engine and the web client,
    // which the program shows through L.
    bool spanishTextsAreShown;
};

constexpr SourceFolder sourceFolders[] = {
    {"app", true},    {"kit", false},     {"client", true},   {"proto", true},
    {"bridge", true}, {"bindings", true}, {"services", true},
};

struct MissingText {
    QString where;
    QString text;
};

// The texts of the program's sources under `folder` that are shown to the
// user and have no English entry.
std::vector<MissingText> textsWithoutEnglish(const SourceFolder& folder,
                                             const QHash<QString, QString>& english, int& localised) {
    std::vector<MissingText> missing;
    QDirIterator files(QStringLiteral(OV_SOURCE_DIR "/") + QString::fromUtf8(folder.path),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.hpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const bool spanishIsShown = folder.spanishTextsAreShown && !keepsItsOwnWords(path);
        for (const SourceText& text : sourceTexts(QString::fromUtf8(file.readAll()))) {
            localised += text.localised ? 1 : 0;
            const bool spanishShown =
                spanishIsShown && looksSpanish(text.text) && !isPieceOfAMessage(text.text);
            if ((text.localised || spanishShown) && !english.contains(text.text)) {
                missing.push_back({path.section(u'/', -2) + u':' + QString::number(text.line), text.text});
            }
        }
    }
    return missing;
}

TEST(EnglishCatalogue, EveryTextTheProgramShowsHasAnEnglishEntry) {
    const QHash<QString, QString> english = englishEntries();
    int localised = 0;
    std::vector<MissingText> missing;
    for (const SourceFolder& folder : sourceFolders) {
        for (MissingText& text : textsWithoutEnglish(folder, english, localised))
            missing.push_back(std::move(text));
    }
    // The reading found the program's texts at all.
    EXPECT_GT(localised, 150);
    for (const MissingText& text : missing) {
        ADD_FAILURE() << text.where.toStdString() << ": no English entry for \"" << text.text.toStdString()
                      << "\"";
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
