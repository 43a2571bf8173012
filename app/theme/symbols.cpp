/*
 * Turns symbol names into tinted icons through one constant table, which pairs each name with an
 * Adwaita icon and, in some rows, a badge or a slash. Both symbol and themeIconName look a name up
 * through find, and symbol then hands the row's contents to an icon engine. The result of
 * platformSymbol is itself a name for symbol to look up, not an icon. Run installSymbolTheme
 * first, since it selects the theme that the table's icon names belong to.
 */
#include "app/theme/symbols.hpp"

#include "app/theme/symbol_icon_engine.hpp"

#include <QDebug>
#include <QStandardPaths>

#include <array>

namespace ov::app {
namespace {

// A row holds plain pointers to UTF-16 literals, so the whole table can be a compile-time
// constant; the text becomes a QString only when a row is used.
struct SymbolEntry {
    const char16_t* symbol;
    const char16_t* icon;
    // The defaults let a plain row name just its symbol and icon; a row that needs only the slash
    // must still spell out the badge, as "cursorarrow.slash" does.
    const char16_t* badge = u"";
    bool slash = false;
};

// Every symbol the windows use, and the Adwaita icon that stands for it.
constexpr std::array kSymbols = std::to_array<SymbolEntry>({
    // devices and platforms
    {u"laptopcomputer", u"computer-symbolic"},
    {u"pc", u"video-display-symbolic"},
    {u"server.rack", u"network-server-symbolic"},
    {u"iphone", u"phone-apple-iphone-symbolic"},
    {u"smartphone", u"phone-symbolic"},
    {u"display", u"video-display-symbolic"},
    {u"display.trianglebadge.exclamationmark", u"video-display-symbolic", u"dialog-warning-symbolic"},
    {u"display.and.arrow.down", u"screen-shared-symbolic"},
    {u"keyboard.badge.ellipsis", u"input-keyboard-symbolic", u"view-more-horizontal-symbolic"},
    // pointer and control
    {u"cursorarrow", u"input-mouse-symbolic"},
    {u"cursorarrow.slash", u"input-mouse-symbolic", u"", true},
    {u"cursorarrow.rays", u"input-mouse-symbolic"},
    {u"cursorarrow.and.square.on.square.dashed", u"input-mouse-symbolic"},
    {u"eye", u"view-reveal-symbolic"},
    {u"hand.raised", u"dialog-information-symbolic"},
    // security
    {u"lock.fill", u"changes-prevent-symbolic"},
    {u"lock.shield", u"channel-secure-symbolic"},
    {u"checkmark.shield", u"security-high-symbolic"},
    // connection
    {u"bolt.horizontal.fill", u"thunderbolt-symbolic"},
    {u"bolt.horizontal.circle", u"network-offline-symbolic"},
    {u"power.circle.fill", u"system-shutdown-symbolic"},
    {u"chart.bar.xaxis", u"network-cellular-signal-excellent-symbolic"},
    // sound
    {u"speaker.wave.2", u"audio-volume-high-symbolic"},
    {u"speaker.wave.2.fill", u"audio-volume-high-symbolic"},
    {u"speaker.slash", u"audio-volume-muted-symbolic"},
    // files and clipboard
    {u"folder", u"folder-symbolic"},
    {u"house", u"user-home-symbolic"},
    {u"doc.on.doc", u"edit-copy-symbolic"},
    {u"doc.on.clipboard", u"edit-paste-symbolic"},
    {u"arrow.up.doc", u"document-send-symbolic"},
    {u"arrow.up.doc.fill", u"document-send-symbolic"},
    {u"arrow.down.doc", u"document-save-symbolic"},
    {u"arrow.down.doc.fill", u"document-save-symbolic"},
    // navigation and actions
    {u"arrow.clockwise", u"view-refresh-symbolic"},
    {u"arrow.right.circle.fill", u"go-next-symbolic"},
    {u"arrow.up.left.and.arrow.down.right", u"view-fullscreen-symbolic"},
    {u"chevron.up", u"go-up-symbolic"},
    {u"chevron.right", u"go-next-symbolic"},
    {u"clock.arrow.circlepath", u"document-open-recent-symbolic"},
    {u"line.3.horizontal", u"open-menu-symbolic"},
    {u"xmark", u"window-close-symbolic"},
    {u"xmark.circle", u"process-stop-symbolic"},
    {u"rectangle.stack.badge.person.crop", u"system-users-symbolic"},
    // outcomes
    {u"checkmark", u"object-select-symbolic"},
    {u"checkmark.circle.fill", u"emblem-ok-symbolic"},
    {u"exclamationmark.triangle", u"dialog-warning-symbolic"},
    {u"exclamationmark.triangle.fill", u"dialog-warning-symbolic"},
});

// Scans the table from the top, so the first row would win if a name were listed twice. The match
// is exact and case-sensitive, and the returned pointer stays valid for the whole run because the
// table is static.
const SymbolEntry* find(QStringView name) {
    for (const SymbolEntry& entry : kSymbols) {
        if (name == QStringView(entry.symbol)) return &entry;
    }
    return nullptr;
}

}  // namespace

void installSymbolTheme() {
    // Not every platform plugin (the offscreen one, for one) tells Qt where
    // icon themes live; the XDG data folders always hold them.
    QStringList searchPaths = QIcon::themeSearchPaths();
    // The folders found are added behind the paths Qt already has, so those keep their precedence
    // when a theme exists in several places.
    for (const QString& folder : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        // Skips a folder Qt already searches, which also keeps a second call from growing the
        // list.
        if (!searchPaths.contains(folder)) searchPaths.append(folder);
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon symbol(QStringView name, std::optional<QColor> tint) {
    const SymbolEntry* entry = find(name);
    if (entry == nullptr) {
        // An unknown name is logged here, whereas themeIconName answers it silently.
        qWarning() << "Orvane theme: no icon for the symbol" << name;
        return {};
    }
    SymbolDecoration decoration{QString::fromUtf16(entry->badge), entry->slash};
    // QIcon takes ownership of the engine, so nothing else may delete it or share it with another
    // icon built this way.
    return QIcon(new SymbolIconEngine(QString::fromUtf16(entry->icon), std::move(decoration), tint));
}

QStringList symbolNames() {
    QStringList names;
    for (const SymbolEntry& entry : kSymbols) names.append(QString::fromUtf16(entry.symbol));
    return names;
}

// Badge and slash are not part of the answer: "cursorarrow" and "cursorarrow.slash" both give
// "input-mouse-symbolic".
QString themeIconName(QStringView name) {
    const SymbolEntry* entry = find(name);
    return entry == nullptr ? QString() : QString::fromUtf16(entry->icon);
}

QString platformSymbol(const std::optional<QString>& platform) {
    // An empty optional compares unequal to any text, so it needs no check of its own and falls
    // through to the last line.
    if (platform == QLatin1String("windows")) return QStringLiteral("pc");
    if (platform == QLatin1String("linux")) return QStringLiteral("server.rack");
    if (platform == QLatin1String("ios")) return QStringLiteral("iphone");
    if (platform == QLatin1String("android")) return QStringLiteral("smartphone");
    return QStringLiteral("laptopcomputer");
}

}  // namespace ov::app
