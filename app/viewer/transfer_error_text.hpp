#pragma once

#include <QString>

namespace ov::app {

// A transfer's error as the session shows it, in the user's language. A
// refusal for room on a disk comes from the engine as its text, ": " and the
// free space that disk would need, in bytes; it reads with that space
// written as sizes are and with why it is more than the file.
QString transferErrorText(const QString& error);

}  // namespace ov::app
