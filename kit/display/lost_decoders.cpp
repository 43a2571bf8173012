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

LostDecoders::Turn LostDecoders::takeTurn() {
    std::lock_guard lock(mutex_);
    const bool taken = count_ + running_ < bound_;
    if (taken) ++running_;
    return {taken, count_ < bound_, changes_};
}

void LostDecoders::endTurn() {
    std::lock_guard lock(mutex_);
    --running_;
    changed();
}

void LostDecoders::waitForChange(std::uint64_t changes, Clock::time_point until) const {
    std::unique_lock lock(mutex_);
    change_.wait_until(lock, until, [&] { return changes_ != changes; });
}

void LostDecoders::wake() {
    std::lock_guard lock(mutex_);
    changed();
}

void LostDecoders::add() {
    std::lock_guard lock(mutex_);
    --running_;
    ++count_;
    changed();
}

void LostDecoders::remove() {
    std::lock_guard lock(mutex_);
    --count_;
    changed();
}

void LostDecoders::changed() {
    ++changes_;
    change_.notify_all();
}

}  // namespace ov::kit
