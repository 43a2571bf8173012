#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/core/virtual_clock.hpp"
#include "app/model/app_model.hpp"
#include "testing/web_fixture/web_fixture.hpp"
#include "tests/app/model/model_fakes.hpp"
#include "tests/support/await_task.hpp"

namespace ov::app {

using ov::testing::await;

// Runs the event loop until `done` holds; false after twenty seconds.
inline bool waitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 20'000);
}

// Keeps a picture of `widget` in the build folder for a person to look at.
inline void keepScreenshot(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral(OV_ACCOUNT_ARTEFACT_DIR));
    widget.grab().save(QStringLiteral(OV_ACCOUNT_ARTEFACT_DIR "/") + name + QStringLiteral(".png"));
}

// A model over the web fixture with a fake host service and sessions, a
// virtual clock and settings of the test's own; the keychain is chosen per test.
class AccountRig : public ::testing::Test {
protected:
    static inline const QString email = QStringLiteral("ana@example.com");

    void SetUp() override {
        ASSERT_TRUE(web.listening());
        ASSERT_TRUE(folder.isValid());
        settings.setValue(QStringLiteral("server"), server());
    }

    QString server() const { return web.baseUrl().toString(); }

    // Wakes go to `wakes` unless another sender is given.
    std::unique_ptr<AppModel> makeModel(std::shared_ptr<services::Keychain> keychain, bool demo = false,
                                        std::optional<WakeSender> sendWake = std::nullopt) {
        return std::make_unique<AppModel>(AppModelDependencies{
            .settings = settings,
            .clock = clock,
            .keychain = std::move(keychain),
            .makeWebClient =
                [this](QUrl base, std::optional<QString> token) {
                    // The program's own time-outs: no answer of the fixture takes
                    // that long, however busy the machine.
                    return std::make_shared<services::RemoteAPI>(network, std::move(base), std::move(token));
                },
            .host = std::make_unique<FakeHostService>(host),
            .makeSession = sessions.factory(),
            .sendWake = sendWake.value_or(wakes.sender()),
            .computerName = QStringLiteral("Escritorio de prueba"),
            .demo = demo,
        });
    }

    // Starts `model` and signs it in with the code the fixture mailed.
    void startAndSignIn(AppModel& model) {
        await(model.start());
        ASSERT_TRUE(model.identity().has_value());
        ASSERT_TRUE(await(model.api()->sendCode(email)).ok());
        const auto signedIn = await(model.signIn(email, web.service().codeFor(email).value_or(QString())));
        ASSERT_TRUE(signedIn.ok()) << services::userText(signedIn.error()).toStdString();
    }

    int requestCount(const char* route) const {
        int count = 0;
        for (const auto& logged : web.requests()) count += logged.route == QLatin1String(route) ? 1 : 0;
        return count;
    }

    testing::WebFixture web;
    QNetworkAccessManager network;
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    VirtualClock clock;
    std::shared_ptr<HostCalls> host = std::make_shared<HostCalls>();
    SessionLog sessions;
    WakeLog wakes;
};

}  // namespace ov::app
