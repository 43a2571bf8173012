#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace ov::testing {

// A program the test starts as a user would. It ends with the object (asked
// first, then killed), or with the test process when that one dies.
class Program {
public:
    // Standard output is kept for readLine(); with `log` set, both output
    // streams go to that file instead.
    Program(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
            const QString& log = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of standard output, without its newline; throws when
    // none comes within `limit`.
    QString readLine(std::chrono::milliseconds limit);
    // Ends it at once, as a crash or a power cut would, and waits for that.
    void kill();
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
};

}  // namespace ov::testing
