#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

// Engine objects across the C interface.
namespace ov::bridge {

// The null-handle refusal of the free and method exports.
inline void require_handle(const void* handle) {
    if (handle == nullptr) throw std::runtime_error("assertion failed: !ptr.is_null()");
}

// An object in a block with a 64-bit atomic strong count; the handle is the
// block's address and carries one reference.
template <class T>
class Counted {
public:
    template <class... Args>
    explicit Counted(Args&&... args) : object_(std::forward<Args>(args)...) {}

    T& object() { return object_; }

    // One more reference; a count that would leave the i64 range stops the process.
    void retain() {
        if (strong_.fetch_add(1, std::memory_order_relaxed) == std::numeric_limits<std::int64_t>::max()) {
            std::abort();
        }
    }
    // One reference less; the last one destroys the block.
    void release() {
        if (strong_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    ~Counted() = default;

    std::atomic<std::int64_t> strong_{1};
    T object_;
};

// The reference a method export takes over with its handle, dropped when
// the export returns whatever the outcome.
template <class T>
class TakenRef {
public:
    explicit TakenRef(Counted<T>* block) : block_(block) { require_handle(block); }
    ~TakenRef() { block_->release(); }
    TakenRef(const TakenRef&) = delete;
    TakenRef& operator=(const TakenRef&) = delete;

    T& operator*() { return block_->object(); }
    T* operator->() { return &block_->object(); }

private:
    Counted<T>* block_;
};

// A delegate implemented inside the engine: a heap cell holding one shared
// reference; every clone is a new cell.
template <class Interface>
struct DelegateCell {
    std::shared_ptr<Interface> object;
};

// Takes the reference out of a cell and frees the cell.
template <class Interface>
std::shared_ptr<Interface> take_cell(DelegateCell<Interface>* cell) {
    require_handle(cell);
    std::shared_ptr<Interface> object = std::move(cell->object);
    delete cell;
    return object;
}

}  // namespace ov::bridge
