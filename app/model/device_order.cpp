/*
 * Sorts the account's devices in place, by online state and then by collated name.
 */
#include "app/model/device_order.hpp"

#include <algorithm>

#include "kit/l10n/name_collator.hpp"

namespace ov::app {

void sortDevices(QList<services::api::Device>& devices) {
    const QCollator collator = kit::nameCollator();
    std::stable_sort(devices.begin(), devices.end(), [&](const auto& a, const auto& b) {
        const bool aOnline = a.online.value_or(false);
        const bool bOnline = b.online.value_or(false);
        // Decides only between different states; two devices in the same state go on to the names.
        if (aOnline != bOnline) return aOnline;
        return collator.compare(a.name, b.name) < 0;
    });
}

}  // namespace ov::app
