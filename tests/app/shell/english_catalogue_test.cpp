// Every text the program shows has an English entry in the catalogue, and
// the reading of the sources that this check rests on.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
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

// The Spanish texts of the English catalogue that have an English text.
QSet<QString> englishEntries() {
    QFile file(QStringLiteral(OV_SOURCE_DIR "/kit/l10n/orvane_en.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QSet<QString> entries;
    QXmlStreamReader catalogue(&file);
    QString source;
    while (!catalogue.atEnd()) {
        if (catalogue.readNext() != QXmlStreamReader::StartElement) continue;
        if (catalogue.name() == u"source") {
            source = catalogue.readElementText();
        } else if (catalogue.name() == u"translation") {
            const bool usable = catalogue.attributes().value(QStringLiteral("type")).isEmpty();
            if (!catalogue.readElementText().isEmpty() && usable) entries.insert(source);
        }
    }
    EXPECT_FALSE(catalogue.hasError()) << catalogue.errorString().toStdString();
    return entries;
}

// A Spanish letter or sign that no English text, key or name of ours holds.
bool looksSpanish(const QString& text) {
    static const QString marks = QStringLiteral("áéíóúüñÁÉÍÓÚÑ¿¡«»");
    return std::any_of(text.begin(), text.end(), [](QChar c) { return marks.contains(c); });
}

// Files whose Spanish texts are no catalogue's: the demo's canned account,
// devices and files are shown as written, and the relative times carry
// their words for both languages.
bool keepsItsOwnWords(const QString& path) {
    const QString name = path.section(u'/', -1);
    return name.contains(u"demo") || name == u"relative_time.cpp";
}

struct MissingText {
    QString where;
    QString text;
};

// The texts of the program's sources under `folder` that are shown to the
// user and have no English entry: those given to L, and in the application
// every text written in Spanish.
std::vector<MissingText> textsWithoutEnglish(const QString& folder, bool spanishTextsAreShown,
                                             const QSet<QString>& english, int& localised) {
    std::vector<MissingText> missing;
    QDirIterator files(QStringLiteral(OV_SOURCE_DIR "/") + folder,
                       {QStringLiteral("*.cpp"), QStringLiteral("*.hpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const bool spanishIsShown = spanishTextsAreShown && !keepsItsOwnWords(path);
        for (const SourceText& text : sourceTexts(QString::fromUtf8(file.readAll()))) {
            localised += text.localised ? 1 : 0;
            const bool shown = text.localised || (spanishIsShown && looksSpanish(text.text));
            if (shown && !english.contains(text.text)) {
                missing.push_back({path.section(u'/', -2) + u':' + QString::number(text.line), text.text});
            }
        }
    }
    return missing;
}

TEST(EnglishCatalogue, EveryTextTheProgramShowsHasAnEnglishEntry) {
    const QSet<QString> english = englishEntries();
    int localised = 0;
    std::vector<MissingText> missing = textsWithoutEnglish(QStringLiteral("app"), true, english, localised);
    for (MissingText& text : textsWithoutEnglish(QStringLiteral("kit"), false, english, localised)) {
        missing.push_back(std::move(text));
    }
    // The reading found the program's texts at all.
    EXPECT_GT(localised, 150);
    for (const MissingText& text : missing) {
        ADD_FAILURE() << text.where.toStdString() << ": no English entry for \"" << text.text.toStdString()
                      << "\"";
    }
}

}  // namespace
}  // namespace ov::app::testing
