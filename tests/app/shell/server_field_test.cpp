// The settings window of the running program refuses a server text that
// names no address requests may go to: the model keeps its address and this
// computer stays online with it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/settings/settings_window.hpp"
#include "tests/app/shell/launched_program.hpp"

namespace ov::app::testing {
namespace {

class ServerField : public LaunchedProgram {};

TEST_F(ServerField, ATextThatNamesNoAddressNeverReachesTheModel) {
    const QString committed = orvane->model().server();
    const QString refused[] = {QStringLiteral("127.0.0.1:8080"),   QStringLiteral("localhost:8080"),
                               QStringLiteral("servidor.ejemplo"), QStringLiteral("ftp://x"),
                               QStringLiteral("http://remote.example"), QString()};
    for (const QString& text : refused) {
        orvane->scenes().openSettings();
        auto* window = qobject_cast<SettingsWindow*>(orvane->scenes().settings());
        ASSERT_NE(window, nullptr);
        QLineEdit* field = window->serverField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(window->serverProblemLabel()->isVisible()) << text.toStdString();
        // Closing commits a draft, but not this one.
        window->close();
        EXPECT_EQ(orvane->model().server(), committed) << text.toStdString();
        EXPECT_EQ(settings.value(QStringLiteral("server")).toString(), committed) << text.toStdString();
    }
    EXPECT_FALSE(orvane->model().startupError().has_value());
    EXPECT_EQ(orvane->host().state(), HostState::online());
    EXPECT_EQ(orvane->host().remoteID(), remoteID);
}

}  // namespace
}  // namespace ov::app::testing
