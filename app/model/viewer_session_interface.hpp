#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "services/keychain/device_identity.hpp"
#include "services/web/expected.hpp"
#include "services/web/remote_api.hpp"

namespace ov::app {

// This computer's identity with the web service, or the user text of why
// it has none.
using SessionIdentity = services::Expected<services::DeviceIdentity, QString>;

// What the application model asks of one viewer session. The viewer session
// implements it next to its QObject base; tests put a fake behind it. Main
// thread only.
//
// The model destroys a session right after `close()`, possibly while the
// task of its `start` is suspended: the session re-checks itself after every
// co_await of that task.
class ViewerSessionInterface {
public:
    virtual ~ViewerSessionInterface() = default;

    // Made when the session is created; also its window's identifier.
    virtual QUuid id() const = 0;
    // The display name given at creation.
    virtual std::optional<QString> name() const = 0;
    // Nine ASCII digits, given at creation.
    virtual QString remoteID() const = 0;

    // Opens the session with a grant for the account (`useAccount`) or for
    // this computer's `identity`, whose absence is then the reason it
    // closes; never fails: failures end in its closed state.
    virtual QCoro::Task<> start(std::shared_ptr<services::RemoteAPI> api, SessionIdentity identity,
                                bool useAccount) = 0;
    // A canned, connected session without network.
    virtual void startDemo() = 0;
    // Ends the session at the user's request ("Sesión cerrada").
    virtual void close() = 0;

protected:
    ViewerSessionInterface() = default;
};

// Creates a session to a remote ID under an optional display name, in its
// connecting state, without any request.
using ViewerSessionFactory =
    std::function<std::unique_ptr<ViewerSessionInterface>(QString remoteID, std::optional<QString> name)>;

}  // namespace ov::app
