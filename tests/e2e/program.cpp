#include "tests/e2e/program.hpp"

#include <gtest/gtest.h>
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

Launch launchOf(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
                const QString& log, const SanitizerReports& reports) {
    return Launch{.argv = toStd(QStringList{path} + arguments),
                  .environment = reports.environmentFor(toStd(environment.toStringList())),
                  .log = log.toStdString(),
                  .deathSignal = SIGKILL};
}

}  // namespace

Program::Program(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& log)
    : path_(path), process_(launchOf(path, arguments, environment, log, reports_)) {}

Program::~Program() {
    process_.stop();
    if (const auto faults = reports_.faults(process_.wait(std::chrono::milliseconds(0))))
        ADD_FAILURE() << path_.toStdString() << ": " << *faults;
}

QString Program::readLine(std::chrono::milliseconds limit) {
    const auto line = process_.readLine(limit);
    if (!line) throw std::runtime_error("no line from " + path_.toStdString());
    return QString::fromStdString(*line).trimmed();
}

}  // namespace ov::testing
