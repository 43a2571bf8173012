#pragma once

#include <QString>

namespace ov::app {

// The engine's version text, "0.1.0 (protocolo 4)": its version, then the
// peer protocol it speaks. Shown in the user's language; a text of any other
// form is shown as the engine wrote it.
QString localizedCoreVersion(const QString& engineText);

}  // namespace ov::app
