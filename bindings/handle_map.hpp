#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "bindings/bridge_internal_error.hpp"

namespace ov::bindings {

// The objects the engine refers to by handle: handles count from 1 and are
// never reused. The lock is held only to insert, look up or remove.
template <class Object>
class HandleMap {
public:
    std::uint64_t insert(std::shared_ptr<Object> object) {
        std::lock_guard lock(mutex_);
        const std::uint64_t handle = currentHandle_++;
        map_.emplace(handle, std::move(object));
        return handle;
    }

    // A new reference to the object under `handle`; unexpectedStaleHandle when there is none.
    std::shared_ptr<Object> get(std::uint64_t handle) const {
        std::lock_guard lock(mutex_);
        const auto found = map_.find(handle);
        if (found == map_.end()) throw BridgeInternalError(BridgeInternalError::Case::unexpectedStaleHandle);
        return found->second;
    }

    // Takes the object out; unexpectedStaleHandle when there is none.
    std::shared_ptr<Object> remove(std::uint64_t handle) {
        std::lock_guard lock(mutex_);
        const auto found = map_.find(handle);
        if (found == map_.end()) throw BridgeInternalError(BridgeInternalError::Case::unexpectedStaleHandle);
        auto object = std::move(found->second);
        map_.erase(found);
        return object;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Object>> map_;
    std::uint64_t currentHandle_ = 1;
};

}  // namespace ov::bindings
