/*
 * Starts the program at login by means of a desktop entry file in the user's autostart folder. The
 * file is the only state: registering writes it whole, unregistering removes it, and isEnabled()
 * reads it afresh, so changes made by other programs are noticed. Both changing methods return
 * nothing on success and an error text on failure.
 */
#include "app/settings/autostart_entry.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

// One argument of an Exec line: always quoted, with the characters that
// quoting reserves escaped by a backslash.
QString quotedArgument(const QString& argument) {
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// A value of the string type: backslashes and control characters escaped,
// and "%" doubled, which the Exec key reserves for field codes.
QString escapedExecValue(const QString& text) {
    // This runs after quotedArgument(), so a backslash is escaped twice: one in the path becomes
    // two there and four here. A dollar sign ends up behind two backslashes, and "100%" becomes
    // "100%%".
    QString value;
    for (const QChar c : text) {
        if (c == u'\\') {
            value += u"\\\\"_s;
        } else if (c == u'\n') {
            value += u"\\n"_s;
        } else if (c == u'\t') {
            value += u"\\t"_s;
        } else if (c == u'\r') {
            value += u"\\r"_s;
        } else if (c == u'%') {
            value += u"%%"_s;
        } else {
            value += c;
        }
    }
    return value;
}

// The value of `key` in the [Desktop Entry] group of `text`.
std::optional<QByteArray> desktopEntryValue(const QByteArray& text, QByteArrayView key) {
    bool inEntryGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Skips other groups, lines without "=" and lines with an empty key. The first match wins,
        // and its value may itself contain "=".
        if (!inEntryGroup || equals <= 0) continue;
        if (line.left(equals).trimmed() == key) return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

}  // namespace

AutostartEntry::AutostartEntry(QString folder, QString executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

QString AutostartEntry::userFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable is empty and so not absolute; like a relative path, it gives way to
    // .config in the home folder.
    if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart"_s;
}

AutostartEntry AutostartEntry::forThisProgram() {
    return AutostartEntry(userFolder(), QCoreApplication::applicationFilePath());
}

QString AutostartEntry::path() const {
    return folder_ + u'/' + QLatin1String(kFileName);
}

bool AutostartEntry::isEnabled() const {
    QFile file(path());
    // A missing or unreadable file counts as disabled.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.read(64 * 1024);
    // An absent key compares unequal to both texts, so an entry without either key is enabled. The
    // comparison is case-sensitive.
    return desktopEntryValue(text, "Hidden") != "true" &&
           desktopEntryValue(text, "X-GNOME-Autostart-enabled") != "false";
}

std::optional<QString> AutostartEntry::registerItem() {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder_).toStdString(), error);
    if (error) return u"%1: %2"_s.arg(folder_, QString::fromStdString(error.message()));
    // QSaveFile replaces the entry only at commit(), so a failed write leaves an earlier one
    // intact.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(executable_)) < 0 || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<QString> AutostartEntry::unregisterItem() {
    QFile file(path());
    // An entry that is already gone counts as success.
    if (!file.exists() || file.remove()) return std::nullopt;
    return file.errorString();
}

QByteArray AutostartEntry::entryText(const QString& executable) {
    return u"[Desktop Entry]\n"
           u"Type=Application\n"
           u"Name=Orvane\n"
           u"Exec=%1\n"
           u"Terminal=false\n"
           u"X-GNOME-Autostart-enabled=true\n"_s.arg(escapedExecValue(quotedArgument(executable)))
               .toUtf8();
}

}  // namespace ov::app
