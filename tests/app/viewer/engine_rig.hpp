#pragma once

// Sessions with the real engine: a host of this process, the local
// signalling server and the local web service.
#include "bindings/core_functions.hpp"
#include "bindings/host.hpp"
#include "testing/must.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "tests/app/viewer/session_rig.hpp"
#include "tests/bindings/recording_delegates.hpp"

namespace ov::app::testing {

using bindings::testing::DelegateCall;
using bindings::testing::RecordingHostDelegate;

// `Rig`, a rig of a viewer session, with a real engine host registered under
// a computer of its own, running from SetUp to TearDown.
template <typename Rig>
class WithEngineHost : public Rig {
protected:
    void SetUp() override {
        Rig::SetUp();
        const auto& key = this->web.service().signingPublicKey();
        signalling = ov::testing::must(ov::testing::SignalServer::start({.token_key = key}));
        const client::ServerInfo info = signalling->server_info();
        server = {info.host, info.port, info.cert_sha256};
        this->web.service().setRelay(ov::testing::RelayAddress{QString::fromStdString(info.host), info.port,
                                                               QString::fromStdString(info.cert_sha256)});
        this->hostComputer = this->registerComputer(QStringLiteral("Anfitrión"), bytes(identity.publicKey));
        startHost();
    }

    // The host is stopped and its last report awaited before it goes, so that
    // no engine thread still calls into the test when the process exits.
    void TearDown() override {
        Rig::TearDown();
        host->stop();
        EXPECT_TRUE(hostCall("onDisconnected"));
        host.reset();
    }

    static QByteArray bytes(const bindings::Bytes& key) {
        return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
    }

    // A host run of this computer's identity, registered under its remote ID.
    void startHost() {
        hostEvents = std::make_shared<RecordingHostDelegate>();
        host = std::make_unique<bindings::Host>(hostEvents);
        const auto& key = this->web.service().signingPublicKey();
        host->start(server, this->hostComputer.deviceToken.toStdString(), identity.secret,
                    {bindings::Bytes(key.begin(), key.end())}, "");
    }

    ViewerSessionServices engineServices() {
        ViewerSessionServices made = this->services();
        made.makeViewer = engineViewerFactory();
        return made;
    }

    // The `index`th call of `method` the host reported, waiting for it.
    std::optional<DelegateCall> hostCall(std::string_view method, std::size_t index = 0) {
        std::optional<DelegateCall> found;
        waitUntil([&] {
            std::size_t seen = 0;
            for (const DelegateCall& call : hostEvents->calls()) {
                if (call.method == method && seen++ == index) {
                    found = call;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The session connects once the host accepts its `incoming`th request;
    // both show the same code.
    void acceptAndConnect(std::size_t incoming = 0) {
        const std::optional<DelegateCall> request = hostCall("onIncoming", incoming);
        ASSERT_TRUE(request);
        host->accept(request->argument<std::string>(0));
        ASSERT_TRUE(waitUntil([&] { return this->session->state().isConnected(); }))
            << this->session->state().text().toStdString();
        const std::optional<DelegateCall> connected = hostCall("onViewerConnected", incoming);
        ASSERT_TRUE(connected);
        EXPECT_EQ(this->session->securityCode(),
                  std::optional<QString>(QString::fromStdString(connected->argument<std::string>(2))));
    }

    bindings::IdentityKey identity = bindings::generateIdentityKey();
    std::unique_ptr<ov::testing::SignalServer> signalling;
    bindings::ServerInfo server;
    std::shared_ptr<RecordingHostDelegate> hostEvents;
    std::unique_ptr<bindings::Host> host;
};

using EngineSession = WithEngineHost<SessionRig>;

}  // namespace ov::app::testing
