#pragma once

#include <QRect>
#include <QString>

#include <string>
#include <vector>

namespace ov::testing {

// A monitor to declare on the X screen: a named part of it.
struct DeclaredMonitor {
    std::string name;
    QRect area;
};

// Declares the screen's monitors anew, as RandR 1.5 allows without more
// outputs: the first takes the screen's output and is the primary one, the
// others lie beside it. Monitors declared before under these names are
// replaced; the programs see one change. Gives nothing when it worked, else
// what went wrong.
// Xlib stays in the source: its macros clash with Qt's names.
std::string declareMonitors(const std::string& display, const std::vector<DeclaredMonitor>& monitors);

// Removes the declared monitor `name`, as `xrandr --delmonitor` does. Gives
// nothing when it worked, else what went wrong.
std::string removeMonitor(const std::string& display, const std::string& name);

}  // namespace ov::testing
