#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace ov::app {

// Starting other programs: a browser for a web page, a new instance of this
// one. The engine turns transparent huge pages off for this process as it
// loads, and a process hands that setting on to what it starts, past exec
// too, where it would slow a browser down for good. These lift the setting
// while they start the program (which they do before they return) and set
// it again after; what this process itself touches meanwhile may come in
// huge pages too. Main thread only.

// The desktop's application for `address` (QDesktopServices::openUrl).
bool openWithDesktop(const QUrl& address);

// `program` with `arguments`, detached from this process (QProcess::startDetached).
bool startDetachedProgram(const QString& program, const QStringList& arguments);

}  // namespace ov::app
