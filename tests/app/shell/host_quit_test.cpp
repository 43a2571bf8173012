// Quitting while someone is viewing this computer: the viewer is told and
// let go, then the engine host stops and leaves the signalling server.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "app/core/virtual_clock.hpp"
#include "app/shell/tray_menu.hpp"
#include "app/viewer/viewer_session.hpp"
#include "tests/app/host/host_rig.hpp"

namespace ov::app::testing {
namespace {

// Ends a live session from the host's side in three ways: the quit sequence, a bare stop and the
// tray menu's disconnect entry. SetUp joins a host and a viewer through the same local services,
// so each test body begins with the viewer connected and the host sharing. The tests then look at
// both ends, polling for what has to travel to the viewer or the signalling server.
class HostQuit : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host().start(local.client(), hostIdentity);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
        await(viewer.start(local.client(), local.registerDevice(QStringLiteral("Portátil")), false));
        // The request has to reach the host before accept() has anything to accept.
        ASSERT_TRUE(eventually([&] { return rig.host().incoming().has_value(); }))
            << viewer.state().text().toStdString();
        rig.host().accept();
        ASSERT_TRUE(eventually([&] { return viewer.state().isConnected(); }))
            << viewer.state().text().toStdString();
        ASSERT_TRUE(rig.host().state().isSharing());
    }

    // GoogleTest runs this even when an ASSERT in SetUp fails, so the viewer is closed before the
    // members are destroyed on that path too.
    void TearDown() override { viewer.close(); }

    LocalServices local;
    // Outlives the host's rig, which lets the waits the viewer left behind end.
    std::shared_ptr<VirtualClock> viewerClock = std::make_shared<VirtualClock>();
    HostRig rig{false};
    services::DeviceIdentity hostIdentity = local.registerDevice(QStringLiteral("Mac de Ana"));
    // Declared last because its initialiser reads hostIdentity and viewerClock, and members are
    // initialised in declaration order. It is also the first to be destroyed.
    ViewerSession viewer{
        hostIdentity.remoteID, QStringLiteral("Mac de Ana"),
        ViewerSessionServices{.clock = viewerClock, .clipboard = QGuiApplication::clipboard(), .demo = {}}};
};

TEST_F(HostQuit, TheViewerIsToldTheSessionEndedThenTheHostLeavesTheServer) {
    rig.host().endSessionForQuit();
    ASSERT_TRUE(eventually([&] { return viewer.state().isClosed(); }));
    EXPECT_EQ(viewer.state().text(), QStringLiteral("La otra persona ha cerrado la sesión"));
    // Ending the session leaves the host online; it is stop() below that takes it off the server.
    EXPECT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));

    rig.host().stop();
    EXPECT_EQ(rig.host().core(), nullptr);
    EXPECT_TRUE(eventually([&] { return !local.signal->host_client(hostIdentity.remoteID.toStdString()); }));
}

TEST_F(HostQuit, StoppingDuringASessionEndsThisSidesPartOfIt) {
    rig.host().stop();
    // Checked without waiting: stop() settles this side before it returns, while the viewer and
    // the server are polled below.
    EXPECT_EQ(rig.host().state(), HostState::online());
    EXPECT_EQ(rig.host().core(), nullptr);
    EXPECT_EQ(rig.panels->calls.count(QStringLiteral("hideSharing")), 1);
    EXPECT_TRUE(eventually([&] { return !viewer.state().isConnected(); }));
    EXPECT_TRUE(eventually([&] { return !local.signal->host_client(hostIdentity.remoteID.toStdString()); }));
}

TEST_F(HostQuit, TheTrayMenusDisconnectEntryEndsTheViewersSessionAndThenHides) {
    // A build without a feed has no updater, and uses none of these.
    Updates noUpdates(BuildInfo{}, nullptr, nullptr, nullptr);
    TrayMenu menu(rig.host(), noUpdates, {});
    ASSERT_TRUE(menu.disconnectAction()->isVisible());
    // U+2068 and U+2069 are Unicode's directional isolates, which keep a name's writing direction
    // from reordering the words around it.
    EXPECT_EQ(menu.statusLine()->text(), QStringLiteral("\u2068Portátil\u2069 está viendo este equipo"));

    menu.disconnectAction()->trigger();
    ASSERT_TRUE(eventually([&] { return viewer.state().isClosed(); }));
    EXPECT_EQ(viewer.state().text(), QStringLiteral("La otra persona ha cerrado la sesión"));
    EXPECT_TRUE(eventually([&] { return !menu.disconnectAction()->isVisible(); }));
    EXPECT_EQ(menu.statusLine()->text(), QStringLiteral("Disponible para conexiones"));
}

}  // namespace
}  // namespace ov::app::testing
