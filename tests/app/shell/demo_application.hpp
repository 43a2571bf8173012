#pragma once

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include "app/shell/application.hpp"
#include "app/shell/demo_mode.hpp"

namespace ov::app {

// The whole application in demo mode over settings of its own: its windows
// and scenes with canned data, no network and no keychain.
class DemoApplicationTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    DemoMode demo = [] {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("OV_DEMO"), QString());
        environment.insert(QStringLiteral("OV_DEMO_SCREEN"),
                           QStringLiteral(OV_SOURCE_DIR "/scripts/demo/screen.svg"));
        return DemoMode::read(environment);
    }();
    Application orvane{demo, settings};
};

}  // namespace ov::app
