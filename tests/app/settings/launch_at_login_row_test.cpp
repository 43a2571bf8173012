// The launch-at-login toggle: what it calls, and what it shows after a failure.

#include "app/settings/launch_at_login_row.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/settings/autostart_entry.hpp"
#include "login_item_fakes.hpp"
#include "read_only_folder.hpp"

namespace ov::app {
namespace {

TEST(LaunchAtLoginRowTest, OpensShowingTheItemsState) {
    for (const bool enabled : {false, true}) {
        testing::ScriptedLoginItem item;
        item.enabled = enabled;
        LaunchAtLoginRow row(&item);
        EXPECT_EQ(row.toggle()->isChecked(), enabled);
        EXPECT_EQ(row.toggle()->text(), QStringLiteral("Abrir Orvane al iniciar sesión en el equipo"));
        // isHidden() is used because the row itself is never shown: isVisible() would be false
        // whatever the label's own state.
        EXPECT_TRUE(row.errorLabel()->isHidden());
    }
}

TEST(LaunchAtLoginRowTest, EachChangeRegistersOrUnregistersOnce) {
    testing::ScriptedLoginItem scripted;
    testing::CountingLoginItem item(scripted);
    LaunchAtLoginRow row(&item);
    // click() acts as the user does and emits clicked, while setChecked() further down emits only
    // toggled. A row that acted on toggled would add a third call to the list.
    row.toggle()->click();
    EXPECT_TRUE(scripted.enabled);
    row.toggle()->click();
    EXPECT_FALSE(scripted.enabled);
    row.toggle()->setChecked(true);  // not a change of the user's: nothing is called
    EXPECT_EQ(item.calls, (QStringList{QStringLiteral("register"), QStringLiteral("unregister")}));
}

TEST(LaunchAtLoginRowTest, AFailureShowsItsReasonAndASuccessClearsIt) {
    testing::ScriptedLoginItem scripted;
    testing::CountingLoginItem item(scripted);
    LaunchAtLoginRow row(&item);
    // With a failure set, the scripted item returns it and leaves `enabled` as it was, so the real
    // state stays off.
    scripted.failure = QStringLiteral("Operación no permitida");
    row.toggle()->click();
    EXPECT_FALSE(row.toggle()->isChecked());  // back to the item's real state
    EXPECT_FALSE(row.errorLabel()->isHidden());
    EXPECT_EQ(row.errorLabel()->text(), QStringLiteral("No se pudo cambiar: Operación no permitida"));
    // Plain text keeps any markup in a reason from being interpreted.
    EXPECT_EQ(row.errorLabel()->textFormat(), Qt::PlainText);

    scripted.failure.reset();
    row.toggle()->click();
    EXPECT_TRUE(row.toggle()->isChecked());
    EXPECT_TRUE(row.errorLabel()->isHidden());
    // Two registrations and no unregistration: after the failure the toggle was back at off, so
    // the second click asked to switch on again.
    EXPECT_EQ(item.calls, (QStringList{QStringLiteral("register"), QStringLiteral("register")}));
}

TEST(LaunchAtLoginRowTest, AReadOnlyAutostartFolderShowsTheErrorAndTheToggleSettlesOff) {
    const testing::ReadOnlyFolder folder;
    if (folder.path().isEmpty()) GTEST_SKIP() << "no folder here is read-only for root";
    AutostartEntry entry(folder.path(), QStringLiteral("/opt/orvane/orvane"));
    // The counter wraps the real desktop entry here, so the failure comes from the file system and
    // not from a script.
    testing::CountingLoginItem item(entry);
    LaunchAtLoginRow row(&item);
    // Attached after the row is built, so setting the initial state is not counted.
    QSignalSpy toggled(row.toggle(), &QCheckBox::toggled);
    row.toggle()->click();
    // The click is the only change announced: setting the toggle back to the
    // real state is silent, so it cannot set off another change.
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_EQ(item.calls, QStringList{QStringLiteral("register")});
    EXPECT_FALSE(row.errorLabel()->isHidden());
    EXPECT_TRUE(row.errorLabel()->text().startsWith(QStringLiteral("No se pudo cambiar: ")))
        << row.errorLabel()->text().toStdString();
    // The text must be longer than its fixed prefix, which shows that a reason follows it.
    EXPECT_GT(row.errorLabel()->text().size(), QStringLiteral("No se pudo cambiar: ").size());
}

}  // namespace
}  // namespace ov::app
