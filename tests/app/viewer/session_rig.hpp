#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "app/core/virtual_clock.hpp"
#include "app/viewer/viewer_session.hpp"
#include "services/web/remote_api.hpp"
#include "testing/web_fixture/web_fixture.hpp"
#include "tests/app/viewer/fake_viewer.hpp"

namespace ov::app::testing {

using namespace std::chrono_literals;

// Lets the event loop run until `done` holds, for at most `limit`. It looks
// every few milliseconds: engine threads change what `done` reads without
// telling Qt.
// Where the web service hands out relays.
inline const QString relays = QStringLiteral("api/v1/relay");

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Runs a task to its end on the event loop.
template <class T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    auto finish = [&](QCoro::Task<T> running) -> QCoro::Task<> {
        result.emplace(co_await std::move(running));
    };
    auto finishing = finish(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return *std::move(result);
}

// What a session is given for this computer's identity where it has none.
inline const QString noIdentity = QStringLiteral("Este equipo aún no tiene ID; espera unos segundos");

// A computer registered with the web fixture.
struct Computer {
    services::DeviceIdentity identity;
    // Its X25519 identity public key, published with its device token.
    QByteArray publicKey;
    QString deviceToken;
};

// Sessions against the local web service. The engine viewer is a fake by
// default; every viewer made is kept with its bridge.
class SessionRig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.listening());
        web.service().setRelay(
            ov::testing::RelayAddress{QStringLiteral("127.0.0.1"), 4433, QString(64, u'a')});
        viewerComputer = registerComputer(QStringLiteral("Visor"));
        hostComputer = registerComputer(QStringLiteral("Anfitrión"), QByteArray(32, '\x11'));
    }

    void TearDown() override {
        session.reset();
        // Requests still on their way (a grant's end) finish before the network goes.
        EXPECT_TRUE(waitUntil([&] { return network.findChildren<QNetworkReply*>().isEmpty(); }));
        delegates.clear();
        viewers.clear();
        // Tasks that the session's end cancelled finish here, and its display goes.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Registers a computer anonymously; with a key it also asks for its
    // device token, which publishes the key as its host key.
    Computer registerComputer(const QString& name, std::optional<QByteArray> publicKey = std::nullopt) {
        const auto registration = await(api->registerAnonymous(name, QStringLiteral("0.1")));
        EXPECT_TRUE(registration.ok());
        if (!registration.ok()) return {};
        Computer computer{
            {registration->device.id, registration->secret, registration->device.remoteId}, {}, {}};
        if (publicKey) {
            computer.publicKey = *publicKey;
            const auto token = await(api->anonymousDeviceToken(computer.identity, *publicKey, "0.1 (1)"));
            EXPECT_TRUE(token.ok());
            if (token.ok()) computer.deviceToken = token->token;
        }
        return computer;
    }

    ViewerSessionServices services(ViewerDemo demo = {}) {
        ViewerSessionServices made;
        made.makeViewer = [this](std::shared_ptr<bindings::ViewerDelegate> delegate) {
            auto viewer = std::make_shared<FakeViewer>();
            if (prepareViewer) prepareViewer(*viewer);
            viewers.push_back(viewer);
            delegates.push_back(delegate);
            viewersMadeAt.push_back(clock->now());
            return viewer;
        };
        made.clock = clock;
        made.clipboard = QGuiApplication::clipboard();
        made.demo = std::move(demo);
        made.settings = &settings;
        made.filesFolder = filesFolder();
        made.openFolder = [this](QString folder) {
            openedFolders.push_back(folder);
            return folderAnswerOf(folderOpens);
        };
        return made;
    }

    // The file manager's answer `opened`, once it is given.
    QCoro::Task<bool> folderAnswerOf(bool opened) {
        if (folderAnswersLater) co_await qCoro(&folderAnswer, &QAction::triggered);
        ++folderAnswers;
        co_return opened;
    }

    ViewerSession& makeSession(ViewerSessionServices with) {
        session = std::make_unique<ViewerSession>(hostComputer.identity.remoteID, QStringLiteral("Oficina"),
                                                  std::move(with));
        return *session;
    }
    ViewerSession& makeSession() { return makeSession(services()); }

    // Starts the session anonymously and waits until its opening ended.
    void start(bool useAccount = false) {
        const std::size_t before = viewers.size();
        session->start(api, viewerComputer.identity, useAccount);
        ASSERT_TRUE(waitUntil([&] { return openedSince(before) || session->state().isClosed(); }));
    }

    // Whether a viewer made since `before` was asked to connect.
    bool openedSince(std::size_t before) const {
        return viewers.size() > before && viewers.back()->connection.has_value();
    }

    // A started session that the fake engine reports connected.
    void startConnected(bool direct = true) {
        start();
        ASSERT_TRUE(session->state().isConnecting());
        report([&](bindings::ViewerDelegate& engine) { engine.onConnected(direct, "123 456"); });
        ASSERT_TRUE(session->state().isConnected());
    }

    // Calls the current bridge as the engine would and lets the main thread apply what it posted.
    void report(const std::function<void(bindings::ViewerDelegate&)>& call) {
        reportFrom(delegates.size() - 1, call);
    }
    void reportFrom(std::size_t attempt, const std::function<void(bindings::ViewerDelegate&)>& call) {
        call(*delegates.at(attempt));
        QCoreApplication::sendPostedEvents();
    }

    FakeViewer& engine() { return *viewers.back(); }

    // Where downloads go; made only by the session.
    QString filesFolder() const { return scratch.filePath(QStringLiteral("Descargas/Orvane")); }

    // Requests the web fixture received on a route.
    int requestsOn(const QString& route) const {
        int count = 0;
        for (const auto& logged : web.requests()) count += logged.route == route;
        return count;
    }

    // Moves the virtual clock and lets what it woke run.
    void advance(std::chrono::milliseconds step) {
        clock->advance(step);
        QCoreApplication::sendPostedEvents();
    }

    ov::testing::WebFixture web;
    QNetworkAccessManager network;
    std::shared_ptr<services::RemoteAPI> api =
        std::make_shared<services::RemoteAPI>(network, web.baseUrl(), std::nullopt);
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    QTemporaryDir scratch;
    QSettings settings{scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::vector<QString> openedFolders;
    // Whether this desktop has a file manager that opens folders.
    bool folderOpens = true;
    // Whether the file manager answers only when `folderAnswer` is triggered.
    bool folderAnswersLater = false;
    QAction folderAnswer;
    // The file manager's answers given so far.
    int folderAnswers = 0;
    Computer viewerComputer;
    Computer hostComputer;

    std::function<void(FakeViewer&)> prepareViewer;
    std::vector<std::shared_ptr<FakeViewer>> viewers;
    std::vector<std::shared_ptr<bindings::ViewerDelegate>> delegates;
    std::vector<std::chrono::milliseconds> viewersMadeAt;
    std::unique_ptr<ViewerSession> session;
};

}  // namespace ov::app::testing
