/*
 * Builds a new collator on each call, so it follows the language preference of that moment.
 */
#include "kit/l10n/name_collator.hpp"

#include "kit/l10n/localisation.hpp"

namespace ov::kit {

QCollator nameCollator() {
    QCollator collator(appLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace ov::kit
