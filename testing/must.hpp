#pragma once

#include <stdexcept>
#include <utility>

#include "proto/base/result.hpp"

namespace ov::testing {

// The value of a result that fixtures cannot do without; its error's text
// as an exception otherwise.
template <class T>
T must(Result<T> result) {
    if (!result.ok()) throw std::runtime_error(result.error().text());
    return std::move(*result);
}

inline void must(Result<void> result) {
    if (!result.ok()) throw std::runtime_error(result.error().text());
}

}  // namespace ov::testing
