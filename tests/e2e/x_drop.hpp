#pragma once

#include <QPoint>
#include <QStringList>

#include <chrono>
#include <string>

namespace ov::testing {

// Drops local files on the top-level window `target` at the screen point
// `at`, as a file manager does under X: the XDND protocol, offering the
// files' URLs as "text/uri-list" from a window of its own, on a connection
// of its own to `display`. Gives nothing when the window took the files,
// else what went wrong. Xlib stays in the source: its macros clash with Qt's.
std::string dropFiles(const std::string& display, unsigned long target, const QPoint& at,
                      const QStringList& paths, std::chrono::milliseconds limit);

}  // namespace ov::testing
