/*
 * Stores device identities in the keychain under normalised addresses, with a lookup that falls
 * back to the spelling it was given.
 */
#include "app/model/server_identities.hpp"

#include <utility>

#include "app/core/log.hpp"
#include "services/web/service_address.hpp"

namespace ov::app {

namespace {

constexpr Logger identitiesLog{"Orvane model: "};

}  // namespace

ServerIdentities::ServerIdentities(services::KeychainStore store) : store_(std::move(store)) {}

services::KeychainRead<services::DeviceIdentity> ServerIdentities::find(const QString& server) const {
    const QString normal = services::normalAddressText(server);
    auto filed = store_.value<services::DeviceIdentity>(normal);
    // Only isNoItem() leads on to the old spelling: any other outcome, a failure included, goes
    // back to the caller unchanged.
    if (!filed.isNoItem() || normal == server) return filed;

    auto earlier = store_.value<services::DeviceIdentity>(server);
    if (earlier.isFound()) {
        const services::KeychainWrite copied = store_.set(earlier.value(), normal);
        // A failed copy is only logged: the caller still gets the identity, and a later find() can
        // try the copy again.
        if (!copied.ok())
            identitiesLog.warning(QStringLiteral("identity not filed under the address's normal text: ") +
                                  copied.reason());
    }
    return earlier;
}

services::KeychainWrite ServerIdentities::file(const services::DeviceIdentity& identity,
                                               const QString& server) const {
    return store_.set(identity, services::normalAddressText(server));
}

}  // namespace ov::app
