#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "services/web/records.hpp"

namespace ov::app {

// Hands a wake token to the signalling server at `relay`, which has the
// machines on the target's network send the magic packets. Completes with
// none once the server has taken the request, or with the engine's text of
// why it could not (not yet localised).
using WakeSender =
    std::function<QCoro::Task<std::optional<QString>>(services::api::Relay relay, QString wakeToken)>;

// The engine's wake request, run on a worker thread because it blocks for
// up to 15 s while the server answers.
QCoro::Task<std::optional<QString>> sendEngineWake(services::api::Relay relay, QString wakeToken);

}  // namespace ov::app
