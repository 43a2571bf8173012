#include "app/model/device_order.hpp"

#include <QCollator>

#include <algorithm>

#include "kit/l10n/localisation.hpp"

namespace ov::app {

void sortDevices(QList<services::api::Device>& devices) {
    QCollator collator(kit::appLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(devices.begin(), devices.end(), [&](const auto& a, const auto& b) {
        const bool aOnline = a.online.value_or(false);
        const bool bOnline = b.online.value_or(false);
        if (aOnline != bOnline) return aOnline;
        return collator.compare(a.name, b.name) < 0;
    });
}

}  // namespace ov::app
