/*
 * Pins down how the app picks Spanish or English and how L() turns a Spanish key into the text
 * shown. The first test hands the variables' values straight to preferredLocalization. The others
 * put a LocaleEnvironment in place and then call appInEnglish, appLocale and L, which follow the
 * process environment. That environment is shared by the whole process, so the object has to exist
 * before the first of these calls.
 */
#include "kit/l10n/localisation.hpp"

#include <gtest/gtest.h>

#include "tests/kit/support/locale_environment.hpp"
#include "tests/kit/support/qstring_printer.hpp"

#include <cstdlib>

namespace ov::kit {
namespace {

using testing::LocaleEnvironment;

// The arguments stand in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, so the rows need no
// LocaleEnvironment.
TEST(PreferredLocalization, FirstEntryThatNamesOneOfOurLanguages) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // LANGUAGE is a list whose entries are tried in turn, and the locale is asked when none fits.
    // The locale is a single choice: with LC_ALL at de_DE the answer is es, although LC_MESSAGES
    // and LANG both name English. Territory, encoding and modifier do not count, so
    // en_GB.UTF-8@euro gives en.
    const Case cases[] = {
        {"", "", "", "", "es"},
        {"", "", "", "C", "es"},
        {"", "", "", "en_US.UTF-8", "en"},
        {"", "", "", "en", "en"},
        {"", "", "", "en_GB.UTF-8@euro", "en"},
        {"", "", "", "fr_FR.UTF-8", "es"},
        {"", "", "", "es_MX.UTF-8", "es"},
        {"", "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "es"},  // LC_ALL wins over the others
        {"", "", "en_US.UTF-8", "es_ES.UTF-8", "en"},             // then LC_MESSAGES
        {"fr:en", "", "", "es_ES.UTF-8", "en"},                   // LANGUAGE first, French skipped
        {"es:en", "", "", "en_US.UTF-8", "es"},
        {"de", "", "", "en_US.UTF-8", "en"},  // nothing in LANGUAGE fits: the locale
        {"english", "", "", "", "es"},        // the language part must be exactly en
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preferredLocalization(c.language, c.lcAll, c.lcMessages, c.lang), QString(c.expected))
            << c.language << " | " << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
    }
}

TEST(Localisation, SpanishShowsTheKeys) {
    LocaleEnvironment env("es", "es_ES.UTF-8");
    EXPECT_FALSE(appInEnglish());
    EXPECT_EQ(appLocale().name(), QStringLiteral("es_ES"));
    EXPECT_EQ(L(QStringLiteral("Esperando un fotograma clave")),
              QStringLiteral("Esperando un fotograma clave"));
    EXPECT_EQ(L(QStringLiteral("Pantalla %d"), 2), QStringLiteral("Pantalla 2"));
    // The key is its own Spanish text, but its numbers still go through the Spanish locale: 2.5
    // comes out with a decimal comma.
    EXPECT_EQ(L(QStringLiteral("%.1f Mbps"), 2.5), QStringLiteral("2,5 Mbps"));
}

TEST(Localisation, EnglishTranslatesAndFallsBackToTheKey) {
    LocaleEnvironment env(nullptr, "en_US.UTF-8");
    EXPECT_TRUE(appInEnglish());
    EXPECT_EQ(appLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(L(QStringLiteral("Esperando un fotograma clave")), QStringLiteral("Waiting for a keyframe"));
    EXPECT_EQ(L(QStringLiteral("Pantalla %d"), 2), QStringLiteral("Display 2"));
    // A key without an entry comes back unchanged, so a forgotten translation shows Spanish rather
    // than nothing.
    EXPECT_EQ(L(QStringLiteral("Texto sin traducción")), QStringLiteral("Texto sin traducción"));
    EXPECT_EQ(L(QStringLiteral("%.1f Mbps"), 2.5), QStringLiteral("2.5 Mbps"));
}

// An engine error reads "message: cause: cause…"; each text of the chain
// that has an entry is translated, and words of the peer's or the system's
// are kept even when they hold ": " themselves.
TEST(Localisation, EnglishTranslatesEachTextOfAnErrorChain) {
    LocaleEnvironment env(nullptr, "en_US.UTF-8");
    // Pairs of Spanish input and expected English. Unknown texts in the middle do not end the
    // search: after "a: b: " the last text is still translated. Empty texts at either end keep
    // their separator, so ": salida de sonido" becomes ": sound output".
    const std::pair<const char*, const char*> cases[] = {
        {"salida de sonido: Connection refused", "sound output: Connection refused"},
        {"No se ha podido activar el sonido: no hay ningún servidor de sonido en marcha",
         "Could not turn on the sound: no sound server is running"},
        {"salida de sonido: PulseAudio sin memoria", "sound output: PulseAudio ran out of memory"},
        {"respuesta inesperada del servidor: Some(Registered { remote_id: \"1\" })",
         "unexpected answer from the server: Some(Registered { remote_id: \"1\" })"},
        {"salida de sonido: a: b: el dispositivo no respondió a tiempo",
         "sound output: a: b: the device did not answer in time"},
        // An entry that holds ": " itself is one text, not two.
        {"conexión perdida: el otro equipo no responde",
         "connection lost: the other computer does not answer"},
        {"el otro equipo no ha respondido: conexión perdida: el otro equipo no responde",
         "the other computer did not answer: connection lost: the other computer does not answer"},
        {"salida de sonido: ", "sound output: "},
        {": salida de sonido", ": sound output"},
        {"nada: que: traducir", "nada: que: traducir"},
    };
    for (const auto& [spanish, english] : cases) {
        EXPECT_EQ(L(QString::fromUtf8(spanish)), QString::fromUtf8(english)) << spanish;
    }
    // The inner L has already made its chain English when it becomes the argument for %@; the
    // outer call looks up the key with the placeholder still in it, not the finished sentence.
    EXPECT_EQ(L(QStringLiteral("Sin conexión: %@"), L(QStringLiteral("salida de sonido: Broken pipe"))),
              QStringLiteral("Offline: sound output: Broken pipe"));
}

TEST(Localisation, SpanishKeepsAnErrorChainAsItIs) {
    LocaleEnvironment env("es", "es_ES.UTF-8");
    EXPECT_EQ(L(QStringLiteral("salida de sonido: PulseAudio sin memoria")),
              QStringLiteral("salida de sonido: PulseAudio sin memoria"));
}

TEST(Localisation, OtherLanguagesGetSpanish) {
    LocaleEnvironment env("fr", "fr_FR.UTF-8");
    EXPECT_FALSE(appInEnglish());
    // The locale follows the language chosen for the texts, not LANG: fr_FR yields es_ES, so
    // numbers match the Spanish words around them.
    EXPECT_EQ(appLocale().name(), QStringLiteral("es_ES"));
    EXPECT_EQ(L(QStringLiteral("No se encontró la pantalla")), QStringLiteral("No se encontró la pantalla"));
}

TEST(Localisation, ChoiceFollowsTheEnvironmentOnEveryCall) {
    LocaleEnvironment env(nullptr, "en_US.UTF-8");
    EXPECT_EQ(L(QStringLiteral("No se encontró la pantalla")), QStringLiteral("Display not found"));
    // The final 1 overwrites the LANG already set. A language remembered from the first call would
    // make the next expectation fail.
    setenv("LANG", "es_ES.UTF-8", 1);
    EXPECT_EQ(L(QStringLiteral("No se encontró la pantalla")), QStringLiteral("No se encontró la pantalla"));
}

}  // namespace
}  // namespace ov::kit
