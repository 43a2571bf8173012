/*
 * Runs the engine operations that need no object by handing a lambda to a wrapper from
 * operations.hpp. The lambda lowers the arguments and calls the export through `engine()`; the
 * wrapper supplies the status and, where a lift is passed, converts the raw result. Which wrapper
 * is used tells whether CoreError belongs to the operation's contract.
 */
#include "bindings/core_functions.hpp"

#include <tuple>

#include "bindings/engine_api.hpp"
#include "bindings/operations.hpp"

namespace ov::bindings {

std::string coreVersion() {
    return operationDeclaringNoError(
        "coreVersion", [](CallStatus* status) { return engine().fn_func_core_version(status); },
        liftWith<StringConverter>);
}

IdentityKey generateIdentityKey() {
    return operationDeclaringNoError(
        "generateIdentityKey",
        [](CallStatus* status) { return engine().fn_func_generate_identity_key(status); },
        liftWith<IdentityKeyConverter>);
}

std::uint16_t hidFromWindowsScancode(std::uint16_t scanCode, bool extended) {
    // No lift is passed: the export's integer is already the result.
    return operationDeclaringNoError("hidFromWindowsScancode", [&](CallStatus* status) {
        return engine().fn_func_hid_from_windows_scancode(scanCode, BoolConverter::lower(extended), status);
    });
}

Bytes identityPublicKey(const Bytes& secret) {
    return operationDeclaringCoreError(
        [&](CallStatus* status) {
            return engine().fn_func_identity_public_key(DataConverter::lower(secret), status);
        },
        liftWith<DataConverter>);
}

NetworkInfo networkInfo() {
    return operationDeclaringNoError(
        "networkInfo", [](CallStatus* status) { return engine().fn_func_network_info(status); },
        liftWith<NetworkInfoConverter>);
}

std::uint32_t wake(const ServerInfo& server, std::string_view wakeToken) {
    return operationDeclaringCoreError([&](CallStatus* status) {
        // The braces lower the server before the token; as plain call arguments their order would
        // be unspecified.
        return callExport(engine().fn_func_wake,
                          std::tuple{ServerInfoConverter::lower(server), StringConverter::lower(wakeToken)},
                          status);
    });
}

}  // namespace ov::bindings
