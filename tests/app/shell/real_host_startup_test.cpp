// The application model with the real host service and viewer sessions,
// against the local web service and signalling server and a real GNOME
// Keyring on a private bus.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "app/core/virtual_clock.hpp"
#include "app/home/host_status.hpp"
#include "app/home/this_computer_card.hpp"
#include "app/model/app_model.hpp"
#include "app/shell/host_service_adapter.hpp"
#include "app/shell/tray_texts.hpp"
#include "app/shell/viewer_session_adapter.hpp"
#include "app/theme/status_pill.hpp"
#include "services/keychain/secret_service_keychain.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::app::testing {
namespace {

// Launches the application model over a real host service and checks what one launch leaves for
// the next, how a session reaches another host, and how a refused server address is shown. Launch
// holds what lives for one run of the program, while the fixture holds what outlasts it: settings,
// keychain, clocks and local services. A test therefore restarts the program by destroying one
// Launch and making another. Results are read on both sides, from the model and host and from the
// web service's request log, the keyring and the signalling server.
constexpr const char* registerRoute = "api/v1/anon/devices";

// One launch of the program: a host service and the model that drives it,
// over the settings and keychain that launches share.
struct Launch {
    // The host and the model run on the same clock, while viewer sessions get their own through
    // sessionClock. Settings, clock and network are passed by reference, so the caller has to keep
    // them alive longer than the Launch.
    Launch(QSettings& settings, Clock& clock, const std::shared_ptr<services::Keychain>& keychain,
           QNetworkAccessManager& network, std::shared_ptr<Clock> sessionClock,
           const QString& defaultServer = builtInServer)
        : host(HostServiceParts{.clock = clock,
                                .settings = settings,
                                .keychain = keychain,
                                .clipboard = *QGuiApplication::clipboard()}),
          model(AppModelDependencies{
              .settings = settings,
              .defaultServer = defaultServer,
              .clock = clock,
              .keychain = keychain,
              .makeWebClient =
                  [&network](QUrl base, std::optional<QString> token) {
                      // Each client gets its own base address and token but shares the one network
                      // manager, captured by reference.
                      return std::make_shared<services::RemoteAPI>(network, std::move(base),
                                                                   std::move(token));
                  },
              .host = std::make_unique<HostServiceAdapter>(host),
              .makeSession = viewerSessionFactory(ViewerSessionServices{
                  .clock = std::move(sessionClock), .clipboard = QGuiApplication::clipboard(), .demo = {}}),
              .computerName = QStringLiteral("Escritorio de Ana"),
          }) {}

    // Declared before the model, whose adapter is built from it. Destruction runs the other way,
    // so the model goes while the host still exists.
    HostService host;
    AppModel model;
};

class RealHostStartup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        keyring.startUnlocked();
        // Written before any launch, since the model is handed these settings when it is built. A
        // test that needs another address overwrites the value before calling launch().
        settings.setValue(QStringLiteral("server"), server());
    }

    // Serves both as the stored setting and as the key under which the tests count identity items
    // in the keyring.
    QString server() const { return local.web.baseUrl().toString(); }

    std::unique_ptr<Launch> launch(const QString& defaultServer = builtInServer) {
        return std::make_unique<Launch>(settings, clock, keychain, local.network, sessionClock,
                                        defaultServer);
    }

    // Counts requests whose route equals registerRoute exactly, so a longer route that merely
    // begins with it adds nothing.
    int registrations() const {
        int count = 0;
        for (const auto& logged : local.web.requests()) count += logged.route == QLatin1String(registerRoute);
        return count;
    }

    // Online under the remote ID of the stored identity, registered with the signalling server.
    void expectOnlineAs(Launch& running, const QString& remoteID) {
        ASSERT_TRUE(eventually([&] { return running.host.state() == HostState::online(); }))
            << running.host.state().message.toStdString();
        // The service and the model's view of it through the adapter must report the same ID.
        EXPECT_EQ(running.host.remoteID(), remoteID);
        EXPECT_EQ(running.model.host().remoteID(), remoteID);
        EXPECT_TRUE(local.signal->host_client(remoteID.toStdString()));
    }

    // First: they outlive everything that waits on them.
    VirtualClock clock;
    std::shared_ptr<VirtualClock> sessionClock = std::make_shared<VirtualClock>();
    LocalServices local;
    ov::testing::PrivateKeyring keyring;
    std::shared_ptr<services::Keychain> keychain = std::make_shared<services::SecretServiceKeychain>();
    QTemporaryDir folder;
    // Declared after folder, which supplies its path. QSettings writes pending changes when
    // destroyed, and this order has it do so before the directory is removed.
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

TEST_F(RealHostStartup, FirstLaunchRegistersStoresTheIdentityAndGoesOnlineTheSecondReusesIt) {
    auto first = launch();
    await(first->model.start());
    ASSERT_TRUE(first->model.identity()) << first->model.startupError().value_or(QString()).toStdString();
    // A copy, because the model it comes from is destroyed before the second launch is compared
    // with it.
    const services::DeviceIdentity identity = *first->model.identity();
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(keyring.itemCount(AppModel::identityService, server()), 1);
    expectOnlineAs(*first, identity.remoteID);
    // Ends the first run completely, so what the second one knows can come only from the shared
    // settings and keychain.
    first.reset();

    auto second = launch();
    await(second->model.start());
    EXPECT_EQ(second->model.identity(), identity);
    // The log covers both launches: the first made the count 1, and a second registration would
    // make it 2.
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(keyring.itemCount(AppModel::identityService, server()), 1);
    expectOnlineAs(*second, identity.remoteID);

    // The process ends only after the engine host has let the server go.
    second.reset();
    EXPECT_TRUE(eventually([&] { return !local.signal->host_client(identity.remoteID.toStdString()); }));
}

TEST_F(RealHostStartup, ASessionOpenedByTheModelReachesTheOtherHostAndClosingItEndsTheirSession) {
    // Another computer, online with the same servers, that the model's session asks for.
    HostRig other(false);
    const services::DeviceIdentity otherIdentity = local.registerDevice(QStringLiteral("Portátil de Luis"));
    other.host().start(local.client(), otherIdentity);
    ASSERT_TRUE(eventually([&] { return other.host().state() == HostState::online(); }));

    auto running = launch();
    await(running->model.start());
    ASSERT_TRUE(running->model.identity());

    const auto id = running->model.connect(otherIdentity.remoteID, QStringLiteral("Portátil"));
    ASSERT_TRUE(id);
    ViewerSession* session = viewerSession(running->model, *id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->id(), *id);
    EXPECT_EQ(session->remoteID(), otherIdentity.remoteID);
    EXPECT_EQ(session->name(), QStringLiteral("Portátil"));
    // An ID that was never handed out finds no session.
    EXPECT_EQ(viewerSession(running->model, QUuid::createUuid()), nullptr);

    // Anonymous sessions are attended: the other host asks its user.
    ASSERT_TRUE(eventually([&] { return other.host().incoming().has_value(); }))
        << session->state().text().toStdString();

    other.host().accept();
    ASSERT_TRUE(eventually([&] { return session->state().isConnected(); }))
        << session->state().text().toStdString();
    ASSERT_TRUE(other.host().state().isSharing());

    running->model.closeSession(*id);
    // The model forgets the session at once, whereas the other host hears of it over the
    // connection and so is polled.
    EXPECT_EQ(running->model.session(*id), nullptr);
    EXPECT_TRUE(eventually([&] { return other.host().state() == HostState::online(); }));

    // The process ends only after both engine hosts have let the server go.
    const QString ownID = running->model.identity()->remoteID;
    running.reset();
    other.host().stop();
    EXPECT_TRUE(eventually([&] {
        return !local.signal->host_client(ownID.toStdString()) &&
               !local.signal->host_client(otherIdentity.remoteID.toStdString());
    }));
}

TEST_F(RealHostStartup, AServerTextThatNamesNoAddressIsShownAsTheReasonOnTheCardAndInTheTray) {
    // Stands in for the built-in service: nothing may reach it.
    ov::testing::WebFixture builtIn;
    ASSERT_TRUE(builtIn.listening());
    // This has a host and a port but no scheme, and the test expects it to be refused as an
    // address.
    settings.setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1:8080"));
    // The fixture takes the built-in service's place as the default server, so falling back to it
    // would show up in its request log.
    auto running = launch(builtIn.baseUrl().toString());
    await(running->model.start());
    const HostState offline = HostState::offline(QStringLiteral("La dirección del servidor no es válida"));
    ASSERT_EQ(running->host.state(), offline) << running->host.state().message.toStdString();
    // Moves virtual time on by a minute, so a retry scheduled within it would come due and could
    // change the state.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(running->host.state(), offline);

    // The card's label shows the bare reason, while its pill's tooltip and the tray line put the
    // offline prefix before it. In English, "The server address is not valid" becomes "Offline:
    // The server address is not valid".
    const struct {
        const char* language;
        QString reason;
        QString tray;
    } cases[] = {
        {"es", QStringLiteral("La dirección del servidor no es válida"),
         QStringLiteral("Sin conexión: La dirección del servidor no es válida")},
        {"en", QStringLiteral("The server address is not valid"),
         QStringLiteral("Offline: The server address is not valid")},
    };
    HostStatusOf<HostService> status(&running->host);
    for (const auto& c : cases) {
        // The host is not restarted between passes, so the same offline state must read in Spanish
        // and then in English. The card is built after the change so that its texts are made in
        // that language.
        qputenv("LANGUAGE", c.language);
        const ThisComputerCard card(running->model, status, clock);
        EXPECT_EQ(card.reasonLabel()->text(), c.reason) << c.language;
        EXPECT_EQ(card.statusPill()->toolTip(), c.tray) << c.language;
        EXPECT_EQ(trayStatusLine(running->host.state()), c.tray) << c.language;
    }
    // The environment belongs to the whole process, so English would otherwise carry over into
    // tests that run later.
    qputenv("LANGUAGE", "es");
    // Neither the default server nor the fixture's own web service was contacted, so the refused
    // address was not replaced by another.
    EXPECT_TRUE(builtIn.requests().isEmpty()) << builtIn.requests().size() << " requests";
    EXPECT_TRUE(local.web.requests().isEmpty());
}

}  // namespace
}  // namespace ov::app::testing
