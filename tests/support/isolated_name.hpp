#pragma once

#include <QChar>
#include <QString>

namespace ov::testing {

// A name from the other computer as this program's sentences hold it: set
// apart from the sentence between FIRST STRONG ISOLATE and POP DIRECTIONAL
// ISOLATE.
inline QString isolated(const QString& name) {
    return QChar(0x2068) + name + QChar(0x2069);
}

}  // namespace ov::testing
