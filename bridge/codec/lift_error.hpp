#pragma once

#include <stdexcept>
#include <string>

namespace ov::bridge {

// A value that could not be read from a buffer; the text says why.
class LiftError : public std::runtime_error {
public:
    explicit LiftError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace ov::bridge
