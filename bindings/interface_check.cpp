/*
 * Compares the engine library with the numbers these bindings were built with and hands it the
 * callback tables only if all of them agree. initialize() does the work and returns an outcome;
 * ensureCoreInitialized() runs it once, keeps the outcome and turns a mismatch into a fatal
 * message.
 */
#include "bindings/interface_check.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "bindings/callback_tables.hpp"
#include "bindings/engine_api.hpp"
#include "bindings/fatal.hpp"

namespace ov::bindings {
namespace {

constexpr std::uint32_t expectedContractVersion = 29;

struct ExpectedChecksum {
    const char* item;
    std::uint16_t value;
};

// The list macro expands to one entry per checksum: an element (f, 7) becomes {"f", 7}. Positions
// must match api.checksums, since initialize() pairs the two by index.
constexpr std::array<ExpectedChecksum, checksumCount> expectedChecksums{{
#define OV_BINDINGS_EXPECTED_CHECKSUM(name, value) {#name, value},
    OV_CLIENT_CHECKSUMS(OV_BINDINGS_EXPECTED_CHECKSUM)
#undef OV_BINDINGS_EXPECTED_CHECKSUM
}};

enum class InitializationResult { ok, contractMismatch, checksumMismatch };

struct Initialization {
    InitializationResult result = InitializationResult::ok;
    // The first item whose checksum differs.
    const char* mismatchedItem = nullptr;
};

Initialization initialize() {
    const EngineApi& api = engine();
    if (api.contract_version() != expectedContractVersion) return {InitializationResult::contractMismatch};
    for (std::size_t i = 0; i < checksumCount; ++i) {
        if (api.checksums[i]() != expectedChecksums[i].value) {
            return {InitializationResult::checksumMismatch, expectedChecksums[i].item};
        }
    }
    // The tables go in last, so an engine that failed a check is given no pointer into the
    // bindings.
    api.fn_init_callback_vtable_hostdelegate(&hostDelegateCallbacks);
    api.fn_init_callback_vtable_viewerdelegate(&viewerDelegateCallbacks);
    return {};
}

}  // namespace

void ensureCoreInitialized() {
    static std::once_flag once;
    static Initialization initialization;
    // Threads that arrive during the first run wait here, so the switch below reads a finished
    // result.
    std::call_once(once, [] { initialization = initialize(); });
    switch (initialization.result) {
        case InitializationResult::ok:
            return;
        case InitializationResult::contractMismatch:
            fatalError(
                "The contract version of the OrvaneCore bindings and of the engine library do not match; "
                "clean and rebuild the project");
        case InitializationResult::checksumMismatch:
            // mismatchedItem is not null here, as initialize() sets it together with this result.
            fatalError(std::string("The interface checksum of ") + initialization.mismatchedItem +
                       " does not match between the OrvaneCore bindings and the engine library; "
                       "clean and rebuild the project");
    }
}

}  // namespace ov::bindings
