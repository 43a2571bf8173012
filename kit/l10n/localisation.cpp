#include "kit/l10n/localisation.hpp"

#include <QTranslator>

#include <algorithm>

#include "kit/l10n/english_catalog.hpp"

namespace ov::kit {

namespace {

// The context every entry of the translation catalogue is filed under.
constexpr const char* kContext = "Orvane";

const QTranslator& englishTranslator() {
    static const auto translator = [] {
        auto loaded = std::make_unique<QTranslator>();
        const auto catalog = englishCatalog();
        if (!loaded->load(catalog.data(), static_cast<int>(catalog.size()))) {
            qWarning("Orvane: the English translations could not be loaded");
        }
        return loaded;
    }();
    return *translator;
}

// "en" for "en", "en_GB", "en_US.UTF-8", "en@euro"; "es" likewise; otherwise empty.
QString programLanguage(const QString& entry) {
    const QString language =
        entry.section(u'.', 0, 0).section(u'@', 0, 0).section(u'_', 0, 0).section(u'-', 0, 0);
    if (language == u"en" || language == u"es") return language;
    return {};
}

QLocale localeFor(bool english) {
    return QLocale(english ? QStringLiteral("en_US") : QStringLiteral("es_ES"));
}

// The catalogue's English for exactly `key`; empty when it has none.
QString englishEntry(QStringView key) {
    return englishTranslator().translate(kContext, key.toUtf8().constData());
}

// The most links that one catalogue entry joins with ": ", which bounds the
// look-ups a long chain costs.
constexpr qsizetype kMostLinksInAnEntry = 4;

// An error's text is its message and each of its causes joined by ": ", and
// each link is a text of its own: the longest run of links that has an
// entry is translated, from the left, and a link in none (a peer's or the
// system's words, which may hold ": " themselves) is kept as it is.
QString englishChain(const QString& text) {
    const QStringList links = text.split(QStringLiteral(": "));
    QStringList shown;
    for (qsizetype first = 0; first < links.size();) {
        qsizetype end = std::min(links.size(), first + kMostLinksInAnEntry);
        QString english;
        for (; end > first; --end) {
            english = englishEntry(links.sliced(first, end - first).join(QStringLiteral(": ")));
            if (!english.isEmpty()) break;
        }
        if (end == first) {
            shown.append(links[first]);
            ++first;
        } else {
            shown.append(english);
            first = end;
        }
    }
    return shown.join(QStringLiteral(": "));
}

QString translated(const QString& key, bool english) {
    if (!english) return key;
    const QString whole = englishEntry(key);
    if (!whole.isEmpty()) return whole;
    return key.contains(QStringLiteral(": ")) ? englishChain(key) : key;
}

}  // namespace

QString preferredLocalization(const QString& language, const QString& lcAll, const QString& lcMessages,
                              const QString& lang) {
    QStringList preferences = language.split(u':', Qt::SkipEmptyParts);
    for (const QString* locale : {&lcAll, &lcMessages, &lang}) {
        if (!locale->isEmpty()) {
            preferences.append(*locale);
            break;
        }
    }
    for (const QString& entry : preferences) {
        const QString found = programLanguage(entry);
        if (!found.isEmpty()) return found;
    }
    return QStringLiteral("es");
}

QString preferredLocalization() {
    return preferredLocalization(qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
                                 qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG"));
}

bool appInEnglish() {
    return preferredLocalization() == u"en";
}

QLocale appLocale() {
    return localeFor(appInEnglish());
}

QString L(const QString& key) {
    return translated(key, appInEnglish());
}

QString localizedFormat(const QString& key, std::span<const FormatArgument> arguments) {
    // One reading of the preferences, so that text and numbers agree.
    const bool english = appInEnglish();
    return formatText(translated(key, english), arguments, localeFor(english));
}

}  // namespace ov::kit
