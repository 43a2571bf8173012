/*
 * Runs small shell scripts through ChildProcess and checks each stage of a program's life: a
 * refused start, what it is given, where its output goes, and how it ends. Scripts print a line
 * such as "ready" where the test must know they have reached a certain point before it acts. A
 * wait that gives 0 means a normal end, and -1 an end by a signal.
 */
#include "testing/process/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

Launch shell(const std::string& script) {
    return Launch{.argv = {"/bin/sh", "-c", script}};
}

std::string temporaryPath(const char* name) {
    // The process id keeps test programs that run at the same time from sharing a file.
    return (std::string(::testing::TempDir()) + "/") + name + "-" + std::to_string(::getpid());
}

struct StartFailure {
    const char* name;
    std::string program;
    const char* says;
};

void PrintTo(const StartFailure& failure, std::ostream* out) {
    *out << failure.program;
}

class ChildProcessStart : public ::testing::TestWithParam<StartFailure> {};

// A program that cannot run is refused with the reason, not taken for one
// that started and said nothing.
TEST_P(ChildProcessStart, ACaseThatCannotRunIsRefusedWithItsReason) {
    const StartFailure& failure = GetParam();
    try {
        ChildProcess program({.argv = {failure.program}});
        FAIL() << failure.program << " started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(failure.program), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(failure.says), std::string::npos) << e.what();
    }
}

// The cases fail in different ways: a path that does not exist, a bare name searched for on PATH,
// and a file that exists but may not be executed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildProcessStart,
    ::testing::Values(StartFailure{"missing_path", "/nonexistent/orvane-program", "No such file"},
                      StartFailure{"missing_name", "orvane-no-such-program", "not found on PATH"},
                      StartFailure{"not_executable", "/dev/null", "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, GivesTheProgramItsEnvironmentItsInputAndTheKeptDescriptor) {
    int kept[2];
    // Both ends close on exec by default, so the script can write to the pipe only if
    // keptDescriptor is honoured.
    ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
    Launch launch =
        shell("echo \"$ORVANE_MARK\"; cat; printf kept >/proc/self/fd/" + std::to_string(kept[1]));
    launch.environment = {"ORVANE_MARK=given", "PATH=/usr/bin:/bin"};
    // The script's cat ends only when its input does, so the steps after it also show that the
    // input is closed once these lines are delivered.
    launch.input = "first\nsecond\n";
    launch.keptDescriptor = kept[1];
    ChildProcess program(launch);
    ::close(kept[1]);

    EXPECT_EQ(program.readLine(10s), "given");
    EXPECT_EQ(program.readLine(10s), "first");
    EXPECT_EQ(program.readLine(10s), "second");
    EXPECT_EQ(program.readLine(10s), std::nullopt) << "the output did not end";
    char got[8] = {};
    // The array starts as zeros and four bytes are read, so the text is terminated for the
    // comparison below.
    EXPECT_EQ(::read(kept[0], got, sizeof got), 4);
    EXPECT_EQ(std::string(got), "kept");
    ::close(kept[0]);
    EXPECT_EQ(program.wait(10s), 0);
}

TEST(ChildProcess, BothOutputStreamsGoToTheLog) {
    const std::string log = temporaryPath("child.log");
    Launch launch = shell("echo out; echo err >&2");
    launch.log = log;
    {
        ChildProcess program(launch);
        EXPECT_EQ(program.wait(10s), 0);
    }
    std::ifstream file(log);
    // The two streams must share one position in the file: with separate ones starting at zero,
    // the second line would overwrite the first.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "out\nerr\n");
    std::remove(log.c_str());
}

TEST(ChildProcess, ALineThatDoesNotComeGivesNothingAfterTheLimit) {
    // With exec the sleep takes the shell's place, so ending the program leaves no separate sleep
    // behind.
    ChildProcess program(shell("echo partial; exec sleep 30"));
    EXPECT_EQ(program.readLine(10s), "partial");
    EXPECT_EQ(program.readLine(50ms), std::nullopt);
    EXPECT_TRUE(program.running());
}

TEST(ChildProcess, StopKillsAProgramThatIgnoresTheRequestToEnd) {
    ChildProcess program(shell("trap '' TERM; echo ready; while :; do sleep 1; done"));
    // The line is printed after the trap is set. Stopping sooner could end the shell by the
    // ordinary request, and the forced kill would go untested.
    ASSERT_EQ(program.readLine(10s), "ready");
    program.stop(100ms);
    EXPECT_FALSE(program.running());
    EXPECT_EQ(program.wait(0ms), -1) << "it ended by itself";
}

// A test that dies leaves no program behind: the program goes with the
// thread that started it.
TEST(ChildProcess, TheProgramEndsWithTheThreadThatStartedIt) {
    std::unique_ptr<ChildProcess> program;
    std::optional<std::string> started;
    // Joined at once, so the starting thread is gone before the wait below, and what it stored can
    // be read here without a lock.
    std::thread([&] {
        Launch launch = shell("echo ready; exec sleep 30");
        launch.deathSignal = SIGKILL;
        program = std::make_unique<ChildProcess>(launch);
        started = program->readLine(10s);
    }).join();
    ASSERT_EQ(started, "ready");
    // The sleep lasts 30 s and the limit is 10 s, so the program cannot pass by simply finishing.
    EXPECT_EQ(program->wait(10s), -1) << "the program outlived the thread that started it";
}

struct Run {
    const char* name;
    const char* script;
    std::optional<std::string> output;
};

void PrintTo(const Run& run, std::ostream* out) {
    *out << run.script;
}

class OutputOf : public ::testing::TestWithParam<Run> {};

TEST_P(OutputOf, IsTheOutputOfAProgramThatEndsWell) {
    // A program that fails or is killed gives nothing at all, even though "one" was already
    // printed: partial output is not passed off as a result.
    EXPECT_EQ(outputOf(shell(GetParam().script), 10s), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputOf,
                         ::testing::Values(Run{"ends_well", "echo one; echo two", "one\ntwo\n"},
                                           Run{"fails", "echo one; exit 3", std::nullopt},
                                           Run{"killed", "echo one; kill -9 $$", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::testing
