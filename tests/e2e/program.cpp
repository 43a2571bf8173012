/*
 * Converts Qt strings to standard ones to run a child through CheckedProgram, and turns a missing
 * output line into an exception.
 */
#include "tests/e2e/program.hpp"

#include <signal.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ov::testing {
namespace {

std::vector<std::string> toStd(const QStringList& strings) {
    std::vector<std::string> converted;
    for (const QString& string : strings) converted.push_back(string.toStdString());
    return converted;
}

}  // namespace

// The path goes first in argv, as the program's own name, ahead of the arguments.
Program::Program(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& log)
    : path_(path),
      program_({.argv = toStd(QStringList{path} + arguments),
                .environment = toStd(environment.toStringList()),
                .log = log.toStdString(),
                .deathSignal = SIGKILL}) {}

QString Program::readLine(std::chrono::milliseconds limit) {
    const auto line = program_.readLine(limit);
    if (!line) throw std::runtime_error("no line from " + path_.toStdString());
    // Trimming strips whitespace at both ends, so indentation is lost too; a blank line comes back
    // empty and does not throw.
    return QString::fromStdString(*line).trimmed();
}

}  // namespace ov::testing
