#pragma once

#include <string>

#include "proto/base/error.hpp"

namespace ov::client {

// The error the engine declares to the application.
struct CoreError {
    enum class Kind { invalid_argument, network };

    Kind kind;
    std::string message;

    static CoreError invalid_argument(std::string message) { return {Kind::invalid_argument, std::move(message)}; }
    // The whole chain of an engine error becomes the message.
    static CoreError network(const Error& error) { return {Kind::network, error.text()}; }

    friend bool operator==(const CoreError&, const CoreError&) = default;
};

}  // namespace ov::client
