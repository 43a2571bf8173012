#pragma once

#include <QByteArray>

#include "services/web/api_error.hpp"

namespace ov::services {

// The failure for an answer whose status is not a success: the code and
// message of its error body ({"error": {"code", "message"}} first, then the
// top-level "code" and "message"), "HTTP_<status>" and "Error <status>" where
// it gives none, then the sign-in codes' and the 429 and 401 texts.
Failure failure(qint64 status, const QByteArray& data);

// The client's own failures.
Failure offlineFailure();
Failure noTokenFailure();
Failure noKeysFailure();
// The service address is neither https nor plain http to this computer.
Failure insecureAddressFailure();
// The server text names no address requests may go to, so no server is
// contacted at all.
Failure invalidAddressFailure();

}  // namespace ov::services
