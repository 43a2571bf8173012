#pragma once

#include <QString>
#include <variant>

#include "services/web/expected.hpp"

namespace ov::services {

// Every error of the web service, and the client's own (offline, no token...).
// `message` is Spanish and doubles as the localisation key of the user text.
struct Failure {
    // The HTTP status of the failed answer; for the client's own codes a fixed
    // value (0 when no answer came).
    qint64 status = 0;
    QString code;
    QString message;

    QString userText() const;

    friend bool operator==(const Failure&, const Failure&) = default;
};

// An answer that does not read as the record the operation expects. `detail`
// names the place and the rule, never a value from the answer.
struct DecodeError {
    QString detail;

    QString userText() const;

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// A sign-in that got no answer: the network layer's own error code, passed
// on, and what it means for the user. `message` is Spanish and doubles as the
// localisation key of the user text.
struct TransportError {
    int code = 0;
    QString message;

    QString userText() const;

    friend bool operator==(const TransportError&, const TransportError&) = default;
};

using ApiError = std::variant<Failure, DecodeError, TransportError>;

// What the user is shown for any error of the web client.
QString userText(const ApiError& error);

template <class T>
using ApiResult = Expected<T, ApiError>;

template <class T>
using Decoded = Expected<T, DecodeError>;

}  // namespace ov::services
