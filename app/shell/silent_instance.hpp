#pragma once

#include <QString>

#include <memory>

class QMessageBox;

namespace ov::app {

// Tells the user why this start ends: the instance that holds the profile in
// `profileFolder`, process `process` (0 when unknown), neither showed itself
// nor let go of the profile. Written on standard error, then shown in a
// dialog until the user closes it.
void tellOtherInstanceDoesNotAnswer(const QString& profileFolder, qint64 process);

// That dialog: it names the process to end by its number when it is known,
// since another Orvane with a profile of its own may run beside it.
std::unique_ptr<QMessageBox> otherInstanceNotice(qint64 process);

}  // namespace ov::app
