#include "app/core/program_start.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>

namespace ov::app {
namespace {

// A shell command that writes the "THP_enabled:" line of its process's
// status into `report`, whole or not at all.
QString reportHugePages(const QString& report) {
    return QStringLiteral("grep THP_enabled: /proc/self/status > '%1.part' && mv '%1.part' '%1'").arg(report);
}

// The report's text once the started program wrote it; empty if it never did.
QByteArray awaitReport(const QString& report) {
    const QDeadlineTimer deadline(30'000);
    while (!QFile::exists(report) && !deadline.hasExpired()) QTest::qWait(20);
    QFile file(report);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ways this program starts others; each is given the command the
// started program runs.
struct Launch {
    const char* name;
    std::function<bool(const QString& command)> start;
};

// Where the test's launcher finds the command it runs.
const char* const kLauncherCommand = "OV_TEST_LAUNCHER_COMMAND";

// The desktop's launcher, xdg-open, first on the path for the rest of the
// test program (Qt looks for it once and keeps what it found): one that runs
// the command it finds in the environment.
bool installLauncher() {
    static QTemporaryDir folder;
    static const bool installed = [] {
        QFile launcher(folder.filePath(QStringLiteral("xdg-open")));
        if (!folder.isValid() || !launcher.open(QIODevice::WriteOnly)) return false;
        launcher.write(QByteArray("#!/bin/sh\nexec /bin/sh -c \"$") + kLauncherCommand + "\"\n");
        launcher.close();
        launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (folder.path() + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8());
        return true;
    }();
    return installed;
}

// A browser for a web page, through the test's launcher.
bool openWebPage(const QString& command) {
    if (!installLauncher()) return false;
    qputenv(kLauncherCommand, command.toUtf8());
    return openWithDesktop(QUrl(QStringLiteral("https://example.invalid/panel")));
}

bool startShell(const QString& command) {
    return startDetachedProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

const Launch kLaunches[] = {{"WebPage", openWebPage}, {"Program", startShell}};

void PrintTo(const Launch& launch, std::ostream* out) {
    *out << launch.name;
}

// This process with huge pages turned off, as the engine turns them off.
class ProgramStartTest : public ::testing::TestWithParam<Launch> {
protected:
    ProgramStartTest() { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); }
    ~ProgramStartTest() override { prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0); }
};

// What this process starts gets huge pages as the system gives them, and this
// process keeps them turned off.
TEST_P(ProgramStartTest, TheStartedProgramHasHugePagesAndThisProcessNone) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString report = folder.filePath(QStringLiteral("report"));
    ASSERT_TRUE(GetParam().start(reportHugePages(report)));
    EXPECT_EQ(awaitReport(report).toStdString(), "THP_enabled:\t1\n");
    EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Launches, ProgramStartTest, ::testing::ValuesIn(kLaunches),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
