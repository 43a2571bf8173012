/*
 * Gives each kind of bridge failure two texts: a sentence for display, fixed when the error is
 * built, and a short name looked up on demand. The public constructor takes the sentence from
 * `describe`, while `engineFailure` puts the engine's own message in its place. Both go through
 * the private constructor, which stores the kind and the text.
 */
#include "bindings/bridge_internal_error.hpp"

namespace ov::bindings {
namespace {

std::string_view describe(BridgeInternalError::Case kind) {
    using Case = BridgeInternalError::Case;
    // Without a `default`, a compiler that warns about unhandled enumerators points here when a
    // case is added; a value with no entry gets the text after the switch.
    switch (kind) {
        case Case::engineFailure:
            return "The engine reported an unexpected failure";
        case Case::bufferOverflow:
            return "Reading the requested value would read past the end of the buffer";
        case Case::incompleteData:
            return "The buffer still has data after lifting its containing value";
        case Case::unexpectedOptionalTag:
            return "Unexpected optional tag; should be 0 or 1";
        case Case::unexpectedEnumCase:
            return "Raw enum value doesn't match any cases";
        case Case::unexpectedNullPointer:
            return "Raw pointer value was null";
        case Case::unexpectedCallStatusCode:
            return "The engine returned an unexpected call status code";
        case Case::unexpectedCallError:
            return "CALL_ERROR but no errorClass specified";
        case Case::unexpectedStaleHandle:
            return "The object in the handle map has been dropped already";
    }
    return "Unknown bridge failure";
}

}  // namespace

BridgeInternalError::BridgeInternalError(Case kind)
    : BridgeInternalError(kind, std::string(describe(kind))) {}

BridgeInternalError::BridgeInternalError(Case kind, std::string description)
    : kind_(kind), description_(std::move(description)) {}

BridgeInternalError BridgeInternalError::engineFailure(std::string message) {
    return {Case::engineFailure, std::move(message)};
}

// The names are string literals, so the view stays valid after the error object is gone. A new
// case needs an entry here as well as in `describe`, or it is reported as "unknown".
std::string_view BridgeInternalError::caseName() const {
    switch (kind_) {
        case Case::engineFailure:
            return "engineFailure";
        case Case::bufferOverflow:
            return "bufferOverflow";
        case Case::incompleteData:
            return "incompleteData";
        case Case::unexpectedOptionalTag:
            return "unexpectedOptionalTag";
        case Case::unexpectedEnumCase:
            return "unexpectedEnumCase";
        case Case::unexpectedNullPointer:
            return "unexpectedNullPointer";
        case Case::unexpectedCallStatusCode:
            return "unexpectedCallStatusCode";
        case Case::unexpectedCallError:
            return "unexpectedCallError";
        case Case::unexpectedStaleHandle:
            return "unexpectedStaleHandle";
    }
    return "unknown";
}

}  // namespace ov::bindings
