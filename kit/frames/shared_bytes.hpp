#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ov::kit {

// An immutable byte string shared by reference counting: copies share the
// bytes, which are never written after construction.
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::vector<std::uint8_t> bytes)
        : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}
    SharedBytes(std::span<const std::uint8_t> bytes) : SharedBytes(std::vector(bytes.begin(), bytes.end())) {}

    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }
    const std::uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
    std::span<const std::uint8_t> view() const { return {data(), size()}; }

    // Equal when the bytes are equal.
    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        const auto x = a.view();
        const auto y = b.view();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace ov::kit
