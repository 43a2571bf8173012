#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bindings/delegates.hpp"
#include "bindings/handle_map.hpp"

// How a delegate crosses to the engine: as a handle in its interface's map,
// which keeps it alive until the engine frees the handle.
namespace ov::bindings {

template <class Delegate>
struct DelegateConverter {
    static std::string_view interfaceName();

    // The process-wide map of this interface, made on first use. Never
    // destroyed: the engine's threads run on while the process exits and may
    // still look a delegate up or free its handle.
    static HandleMap<Delegate>& handleMap() {
        static HandleMap<Delegate>* const map = new HandleMap<Delegate>();
        return *map;
    }

    // Registers the delegate under a new handle; the same object given twice gets two handles.
    static std::uint64_t lower(std::shared_ptr<Delegate> delegate) {
        return handleMap().insert(std::move(delegate));
    }
};

template <>
inline std::string_view DelegateConverter<HostDelegate>::interfaceName() {
    return "HostDelegate";
}
template <>
inline std::string_view DelegateConverter<ViewerDelegate>::interfaceName() {
    return "ViewerDelegate";
}

using HostDelegateConverter = DelegateConverter<HostDelegate>;
using ViewerDelegateConverter = DelegateConverter<ViewerDelegate>;

}  // namespace ov::bindings
