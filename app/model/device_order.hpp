#pragma once

#include <QList>

#include "services/web/records.hpp"

namespace ov::app {

// The order the account's devices are listed in: online ones first (an
// unknown state counts as offline), then by name as people read names:
// without regard to case, runs of digits by their value, in the user's
// locale. Ties keep their order.
void sortDevices(QList<services::api::Device>& devices);

}  // namespace ov::app
