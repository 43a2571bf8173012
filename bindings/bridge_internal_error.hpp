#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace ov::bindings {

// Every failure of the bridge that is not the engine's declared CoreError.
class BridgeInternalError : public std::exception {
public:
    enum class Case {
        // The engine reported an unexpected failure (call status 2).
        engineFailure,
        bufferOverflow,
        incompleteData,
        unexpectedOptionalTag,
        unexpectedEnumCase,
        unexpectedNullPointer,
        unexpectedCallStatusCode,
        unexpectedCallError,
        unexpectedStaleHandle,
    };

    explicit BridgeInternalError(Case kind);
    static BridgeInternalError engineFailure(std::string message);

    Case kind() const { return kind_; }
    // The case's name, as a callback reports it to the engine.
    std::string_view caseName() const;
    // The text for display; for engineFailure the engine's message unchanged.
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    BridgeInternalError(Case kind, std::string description);

    Case kind_;
    std::string description_;
};

}  // namespace ov::bindings
