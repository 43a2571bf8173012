/*
 * Chooses the engine table behind the bindings' calls: the linked library's exports, or a
 * substitute set for a test.
 */
#include "bindings/engine_api.hpp"

#include <atomic>

namespace ov::bindings {
namespace {

EngineApi makeLinkedEngine() {
    EngineApi api;
#define OV_BINDINGS_LINK_EXPORT(name) api.name = &ov_client_##name;
    OV_BINDINGS_ENGINE_EXPORTS(OV_BINDINGS_LINK_EXPORT)
#undef OV_BINDINGS_LINK_EXPORT
    api.checksums = {
#define OV_BINDINGS_LINK_CHECKSUM(name, value) &ov_client_checksum_##name,
        OV_CLIENT_CHECKSUMS(OV_BINDINGS_LINK_CHECKSUM)
#undef OV_BINDINGS_LINK_CHECKSUM
    };
    return api;
}

// Null means no substitute, so `engine()` falls back to the linked table.
std::atomic<const EngineApi*> chosenEngine{nullptr};

}  // namespace

const EngineApi& linkedEngine() {
    static const EngineApi linked = makeLinkedEngine();
    return linked;
}

const EngineApi& engine() {
    // Acquire pairs with the release store, so a thread that sees a substitute also sees its
    // filled-in table.
    const EngineApi* chosen = chosenEngine.load(std::memory_order_acquire);
    return chosen != nullptr ? *chosen : linkedEngine();
}

void useEngineForTesting(const EngineApi* api) {
    chosenEngine.store(api, std::memory_order_release);
}

}  // namespace ov::bindings
