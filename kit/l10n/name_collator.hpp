#pragma once

#include <QCollator>

namespace ov::kit {

// Orders names as a person reads them, in the program's locale: numbers by
// their value ("archivo9" before "archivo10"), letters without regard to case.
// The C locale's collator knows no numeric order, hence the program's own.
QCollator nameCollator();

}  // namespace ov::kit
