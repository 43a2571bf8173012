#pragma once

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "app/core/virtual_clock.hpp"
#include "app/model/app_model.hpp"
#include "tests/app/model/model_fakes.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::app {

using services::await;

// The web service's list of devices, and the account the tests sign in with.
inline constexpr const char* devicesRoute = "api/v1/devices";
inline const QString email = QStringLiteral("ana@example.com");

// Runs the event loop until `done` holds; false after twenty seconds.
inline bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 20'000);
}

// A model over the web fixture, fake host and sessions, a virtual clock and
// settings in a file of the test's own; the keychain is chosen per test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.listening());
        ASSERT_TRUE(folder.isValid());
        settings().setValue(QStringLiteral("server"), server());
    }

    QSettings& settings() {
        if (!settings_)
            settings_ = std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                                    QSettings::IniFormat);
        return *settings_;
    }

    QString server() const { return web.baseUrl().toString(); }

    std::unique_ptr<AppModel> makeModel(std::shared_ptr<services::Keychain> keychain, bool demo = false) {
        return std::make_unique<AppModel>(AppModelDependencies{
            .settings = settings(),
            .defaultServer = defaultServer,
            .clock = clock,
            .keychain = std::move(keychain),
            .makeWebClient =
                [this](QUrl base, std::optional<QString> token) {
                    return std::make_shared<services::RemoteAPI>(network, std::move(base), std::move(token),
                                                                 webTimeouts);
                },
            .host = std::make_unique<FakeHostService>(host),
            .makeSession = sessions.factory(),
            .sendWake = wakes.sender(),
            .computerName = computerName,
            .demo = demo,
        });
    }

    // How many requests the fixture received on a route.
    int requestCount(const char* route) const {
        int count = 0;
        for (const auto& logged : web.requests()) count += logged.route == QLatin1String(route) ? 1 : 0;
        return count;
    }

    // First: everything below needs the application object.
    QCoreApplication& application = services::qtApplication();
    testing::WebFixture web;
    QNetworkAccessManager network;
    QTemporaryDir folder;
    VirtualClock clock;
    std::shared_ptr<HostCalls> host = std::make_shared<HostCalls>();
    SessionLog sessions;
    WakeLog wakes;
    QString computerName = QStringLiteral("Escritorio de prueba");
    // What the model commits while the settings name no server.
    QString defaultServer = builtInServer;
    // How long the model's requests wait for an answer: the program's own
    // times, which no answer of the fixture takes however busy the machine.
    services::RemoteAPI::Timeouts webTimeouts;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace ov::app
