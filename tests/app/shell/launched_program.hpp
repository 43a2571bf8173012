#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/shell/application.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::app::testing {

// The program as `main` makes it, out of demo mode, against the local web
// service and signalling server and a keyring of its own, launched with its
// home window on the screen and online with the engine's host.
class LaunchedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        keyring.startUnlocked();
        settings.setValue(QStringLiteral("server"), local.web.baseUrl().toString());
        orvane = std::make_unique<Application>(DemoMode::read(QProcessEnvironment()), settings);
        orvane->launch();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(orvane->scenes().home()));
        ASSERT_TRUE(eventually([&] { return orvane->host().state() == HostState::online(); }))
            << orvane->host().state().message.toStdString()
            << orvane->model().startupError().value_or(QString()).toStdString();
        ASSERT_NE(orvane->host().core(), nullptr);
        remoteID = orvane->host().remoteID().value_or(QString());
        ASSERT_TRUE(local.signal->host_client(remoteID.toStdString()));
    }

    // Runs the event loop until the program quits: its status, or 1 when it
    // has not quit within 5 s.
    static int runUntilQuit() {
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
        watchdog.start(5000);
        return QApplication::exec();
    }

    // Quitting as the tray's Quit does closes the windows, stops the engine's
    // host and leaves the signalling server.
    void expectQuitAsTheQuitEntryDoes() {
        EXPECT_EQ(orvane->scenes().home(), nullptr);
        EXPECT_EQ(orvane->host().core(), nullptr);
        EXPECT_TRUE(eventually([&] { return !local.signal->host_client(remoteID.toStdString()); }));
    }

    // First: they outlive the program, which waits on them.
    LocalServices local;
    ov::testing::PrivateKeyring keyring;
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::unique_ptr<Application> orvane;
    // This computer's number, online once set up.
    QString remoteID;
};

}  // namespace ov::app::testing
