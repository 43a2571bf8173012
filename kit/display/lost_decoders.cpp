#include "kit/display/lost_decoders.hpp"

namespace ov::kit {

std::shared_ptr<LostDecoders> LostDecoders::ofProcess() {
    // Each decoder let go holds the count too: it outlives any static destruction order.
    static const std::shared_ptr<LostDecoders> process = std::make_shared<LostDecoders>(kProcessBound);
    return process;
}

bool LostDecoders::hasRoom() const {
    std::lock_guard lock(mutex_);
    return count_ < bound_;
}

std::size_t LostDecoders::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void LostDecoders::add() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void LostDecoders::remove() {
    std::lock_guard lock(mutex_);
    --count_;
}

}  // namespace ov::kit
