// Launch at login as a desktop entry in the autostart folder.

#include "app/settings/autostart_entry.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "read_only_folder.hpp"

namespace ov::app {
namespace {

// A file that cannot be opened reads as empty, so a missing entry fails the text checks that
// follow.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so each text replaces the previous one whole, and the file is closed on
// return, before the caller reads it. A failed assertion leaves only this helper, not the test
// that called it.
void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(AutostartEntryTest, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    QTemporaryDir config;
    // The autostart folder does not exist yet.
    AutostartEntry entry(config.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/orvane/orvane"));
    EXPECT_FALSE(entry.isEnabled());
    // An empty optional means success; a failure carries its reason as text.
    EXPECT_EQ(entry.registerItem(), std::nullopt);
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(entry.path(), config.filePath(QStringLiteral("autostart/orvane.desktop")));
    const QByteArray text = contents(entry.path());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    // The newlines on both sides make this match a whole line, not a part of a longer key or
    // value.
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/orvane/orvane\"\n"));
    EXPECT_EQ(entry.registerItem(), std::nullopt);  // again: still one entry, still enabled
    EXPECT_TRUE(entry.isEnabled());

    EXPECT_EQ(entry.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entry.path()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(entry.unregisterItem(), std::nullopt);  // nothing to remove is no failure
}

TEST(AutostartEntryTest, TheProgramPathIsQuotedAndEscaped) {
    // The expected lines are raw literals, so each backslash shown is one in the file. Two layers
    // of escaping add up: quoting the argument puts a backslash before a dollar sign, backquote,
    // double quote or backslash, and the desktop entry's string rules then double every backslash.
    // One backslash in the path thus becomes two, then four. A percent sign is doubled because
    // Exec gives it a meaning of its own, and a real newline becomes a backslash and an n.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/Orvane App/orvane", R"(Exec="/opt/Orvane App/orvane")"},
        {"/home/a$HOME/orvane", R"(Exec="/home/a\\$HOME/orvane")"},
        {"/home/a\"b/orvane", R"(Exec="/home/a\\"b/orvane")"},
        {"/home/a`id`/orvane", R"(Exec="/home/a\\`id\\`/orvane")"},
        {"/home/a\\b/orvane", R"(Exec="/home/a\\\\b/orvane")"},
        {"/home/100%u/orvane", R"(Exec="/home/100%%u/orvane")"},
        {"/home/a\nX-Evil=1/orvane", R"(Exec="/home/a\nX-Evil=1/orvane")"},
    };
    for (const auto& c : cases) {
        const QByteArray text = AutostartEntry::entryText(QString::fromUtf8(c.path));
        const QList<QByteArray> lines = text.split('\n');
        EXPECT_TRUE(lines.contains(QByteArray(c.exec))) << c.path << "\n" << text.toStdString();
        // This is the tail that would stand on a line of its own, as a separate key, if the
        // newline in the path reached the file unescaped.
        EXPECT_FALSE(lines.contains("X-Evil=1/orvane\""));
    }
}

TEST(AutostartEntryTest, AnEntrySwitchedOffByTheDesktopIsNotEnabled) {
    QTemporaryDir folder;
    AutostartEntry entry(folder.path(), QStringLiteral("/opt/orvane/orvane"));
    // The entry counts as on unless its main group says otherwise: in the last case Hidden=true
    // belongs to another group and changes nothing.
    const struct {
        QByteArray text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=orvane\n", true},
        {"[Desktop Entry]\nExec=orvane\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=orvane\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=orvane\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=orvane\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) {
        // One entry object serves all cases, so isEnabled() has to look at the file on each call;
        // a remembered answer would fail from the second case on.
        write(entry.path(), c.text);
        EXPECT_EQ(entry.isEnabled(), c.enabled) << c.text.toStdString();
    }
}

TEST(AutostartEntryTest, TheUserFolderFollowsXdgConfigHome) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag is
    // needed to restore the right one.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString home = QDir::homePath();
    // Only an absolute path is taken; a relative, empty or unset value falls back to .config in
    // the home folder.
    const struct {
        std::optional<const char*> value;
        QString folder;
    } cases[] = {
        {"/srv/config", QStringLiteral("/srv/config/autostart")},
        {"relative/config", home + QStringLiteral("/.config/autostart")},
        {"", home + QStringLiteral("/.config/autostart")},
        {std::nullopt, home + QStringLiteral("/.config/autostart")},
    };
    for (const auto& c : cases) {
        if (c.value) {
            qputenv("XDG_CONFIG_HOME", *c.value);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(AutostartEntry::userFolder(), c.folder) << c.value.value_or("(unset)");
    }
    // The loop uses EXPECT, which does not return on failure, so the restore is reached even after
    // a mismatch and later tests see the environment they started with.
    if (wasSet) {
        qputenv("XDG_CONFIG_HOME", saved);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

TEST(AutostartEntryTest, ARegistrationInAReadOnlyFolderFailsWithTheReason) {
    const testing::ReadOnlyFolder folder;
    if (folder.path().isEmpty()) GTEST_SKIP() << "no folder here is read-only for root";
    AutostartEntry entry(folder.path(), QStringLiteral("/opt/orvane/orvane"));
    const auto failure = entry.registerItem();
    // Stops the test here when there is no failure, since the next line dereferences the optional.
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(entry.isEnabled());
}

}  // namespace
}  // namespace ov::app
