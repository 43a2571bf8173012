#pragma once

#include <QString>

#include "services/keychain/device_identity.hpp"
#include "services/keychain/keychain_result.hpp"
#include "services/keychain/keychain_store.hpp"

namespace ov::app {

// This computer's device identities, one per web service address, each
// filed under the normal text of its address (services::normalAddressText),
// so that two spellings of one address are one device. An identity that an
// earlier version filed under the address exactly as it was written is still
// found there: it is then filed under the normal text as well, and the item
// under the old spelling stays, so that nothing is lost. Where both exist,
// the identity under the normal text is the address's.
class ServerIdentities {
public:
    explicit ServerIdentities(services::KeychainStore store);

    // The identity of the address `server` names.
    services::KeychainRead<services::DeviceIdentity> find(const QString& server) const;
    // Files `identity` as the address's, under its normal text.
    services::KeychainWrite file(const services::DeviceIdentity& identity, const QString& server) const;

private:
    services::KeychainStore store_;
};

}  // namespace ov::app
