#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include "testing/process/checked_program.hpp"

namespace ov::testing {

// A program the test starts as a user would. It ends with the object (asked
// first, then killed), or with the test process when that one dies. In a
// sanitizer build, what the sanitizer found in it fails the running test
// when it ends.
class Program {
public:
    // Standard output is kept for readLine(); with `log` set, both output
    // streams go to that file instead. Throws when it cannot be started.
    Program(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
            const QString& log = {});

    // The next line of standard output, without its newline; throws when
    // none comes within `limit`.
    QString readLine(std::chrono::milliseconds limit);
    // Ends it at once, as a crash or a power cut would, and waits for that.
    void kill() { program_.kill(); }
    qint64 pid() const { return program_.pid(); }
    // Its exit status (-1 when a signal ended it), once it has ended by
    // itself within `limit`; nothing while it still runs.
    std::optional<int> wait(std::chrono::milliseconds limit) { return program_.wait(limit); }
    bool running() { return program_.running(); }

private:
    const QString path_;
    CheckedProgram program_;
};

}  // namespace ov::testing
