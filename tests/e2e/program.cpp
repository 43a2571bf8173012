#include "tests/e2e/program.hpp"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>

#include <stdexcept>

namespace ov::testing {

Program::Program(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& log) {
    process_.setProcessEnvironment(environment);
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    if (!log.isEmpty()) {
        process_.setStandardOutputFile(log);
        process_.setStandardErrorFile(log, QIODevice::Append);
    } else {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    process_.start(path, arguments);
    if (!process_.waitForStarted(10000)) {
        throw std::runtime_error("cannot start " + path.toStdString() + ": " +
                                 process_.errorString().toStdString());
    }
}

Program::~Program() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void Program::kill() {
    process_.kill();
    process_.waitForFinished(5000);
}

QString Program::readLine(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime()))) {
            throw std::runtime_error("no line from " + process_.program().toStdString());
        }
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

}  // namespace ov::testing
