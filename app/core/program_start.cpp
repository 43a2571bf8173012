#include "app/core/program_start.hpp"

#include <sys/prctl.h>

#include <QDesktopServices>
#include <QProcess>

namespace ov::app {
namespace {

// What `start` gives, run with huge pages as the system hands them out if this
// process has them turned off.
template <typename Start>
bool withSystemHugePages(Start start) {
    // Negative where the kernel lacks the setting: nothing to lift then.
    const bool turnedOff = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) > 0;
    if (turnedOff) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    const bool started = start();
    if (turnedOff) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    return started;
}

}  // namespace

bool openWithDesktop(const QUrl& address) {
    return withSystemHugePages([&] { return QDesktopServices::openUrl(address); });
}

bool startDetachedProgram(const QString& program, const QStringList& arguments) {
    return withSystemHugePages([&] { return QProcess::startDetached(program, arguments); });
}

}  // namespace ov::app
