/*
 * Runs the current test a second time inside private namespaces. The first call forks a child that
 * enters them and executes the same test binary, filtered to this one test and marked by an
 * environment variable; the parent then turns the child's exit code and output into an outcome. In
 * the second run the same call finds the marker and lets the test body go on. The helpers that
 * change links or mounts check that marker too, so they refuse to act on the machine itself.
 */
#include "testing/netns/private_netns.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "testing/netns/id_maps.hpp"

extern char** environ;

namespace ov::testing {
namespace {

// Names the test a child process was started to run in its namespaces.
constexpr std::string_view test_variable = "ORVANE_NETNS_TEST";

// Exit codes of the child before it runs the test binary again.
constexpr int namespaces_refused = 77;
constexpr int exec_failed = 78;

// Needs a running test: between tests googletest has no current test info and the pointer is null.
std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

bool inside_private_netns() {
    const char* value = std::getenv(std::string(test_variable).c_str());
    // Compares the name rather than mere presence, so a marker meant for another test does not
    // count.
    return value != nullptr && value == current_test_name();
}

// A namespace this harness made holds nothing but the loopback link.
std::string foreign_links() {
    std::string found;
    struct if_nameindex* const links = ::if_nameindex();
    // The text is not empty, so the caller treats a failed listing like a foreign link and refuses
    // to run.
    if (links == nullptr) return "(links cannot be listed)";
    for (const struct if_nameindex* entry = links; entry->if_index != 0; ++entry) {
        if (std::string_view(entry->if_name) == "lo") continue;
        found += found.empty() ? "" : ", ";
        found += entry->if_name;
    }
    ::if_freenameindex(links);
    return found;
}

// Reads everything until the writer closes.
std::string read_all(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

// A child killed by a signal gives 128 plus its number, as shells do: signal 9 becomes 137. A
// failed wait gives -1, which matches none of the codes tested for.
int wait_exit_code(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Only async-signal-safe calls from here on, as the parent may have threads.
void say(const char* text) {
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Runs in the forked child and ends in exec or `_exit`, never returning into the parent's code.
// Everything it needs arrives ready-made, since allocating after a fork could hang on a lock
// another thread held.
[[noreturn]] void run_child(int output, const std::string& uid_map, const std::string& gid_map,
                            char* const* argv, char* const* envp) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // A mount namespace of its own too, so that the test may mount small
    // disks that nothing outside sees.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
        say("unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) refused\n");
        ::_exit(namespaces_refused);
    }
    if (!map_root(uid_map, gid_map)) {
        say("the new user namespace's id maps cannot be written\n");
        ::_exit(namespaces_refused);
    }
    ::execve("/proc/self/exe", argv, envp);
    // Reached only when execve failed, as a successful one does not return.
    say("the test binary cannot be run again\n");
    ::_exit(exec_failed);
}

// `argv` and `envp` hold pointers into the local strings, which therefore must stay unchanged
// until the child has called exec.
NetnsEntry run_in_child(const std::string& name) {
    std::string filter = "--gtest_filter=" + name;
    std::string color = "--gtest_color=no";
    std::string program = "/proc/self/exe";
    std::vector<char*> argv = {program.data(), filter.data(), color.data(), nullptr};

    std::string marker = std::string(test_variable) + "=" + name;
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // An inherited marker is left out, since `getenv` could otherwise find the old one before
        // the one added below.
        if (!std::string_view(*variable).starts_with(std::string(test_variable) + "=")) {
            envp.push_back(*variable);
        }
    }
    envp.push_back(marker.data());
    envp.push_back(nullptr);

    const std::string uid_map = "0 " + std::to_string(::getuid()) + " 1\n";
    const std::string gid_map = "0 " + std::to_string(::getgid()) + " 1\n";

    std::array<int, 2> pipe{};
    // Close-on-exec keeps the pipe's own descriptors out of the new program; the copies made by
    // dup2 lack that flag and stay open as its output.
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return {NetnsOutcome::failed, std::string("pipe: ") + std::strerror(errno)};
    }
    const pid_t pid = ::fork();
    if (pid == 0) run_child(pipe[1], uid_map, gid_map, argv.data(), envp.data());
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return {NetnsOutcome::failed, std::string("fork: ") + std::strerror(errno)};
    }
    // Reads before waiting, because a child with more output than the pipe holds would block and
    // never exit. The end is seen only once every write end is closed, the parent's own included.
    const std::string output = read_all(pipe[0]);
    ::close(pipe[0]);
    const int code = wait_exit_code(pid);

    if (code == namespaces_refused) {
        return {NetnsOutcome::skipped, "private network namespaces are not available here: " + output};
    }
    // A skipped test also exits with 0, so only its output tells it from a passed one.
    if (output.find("[  SKIPPED ] " + name) != std::string::npos) {
        return {NetnsOutcome::skipped, "skipped in its private network namespace:\n" + output};
    }
    // The exit code alone is not enough, as a run whose filter matched no test can also end with
    // 0.
    if (code == 0 && output.find("[       OK ] " + name) != std::string::npos) {
        return {NetnsOutcome::passed, {}};
    }
    return {NetnsOutcome::failed,
            "failed in its private network namespace (exit code " + std::to_string(code) + "):\n" + output};
}

// The ip tool lives in sbin, which a user's PATH may leave out.
const char* ip_program() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    // Without a slash, the name makes `posix_spawnp` search PATH.
    return "ip";
}

}  // namespace

NetnsEntry enter_private_netns() {
    if (!inside_private_netns()) return run_in_child(current_test_name());
    // The marker is just an environment variable and could be set by hand, so the links are
    // checked as well before the test may change anything.
    if (const std::string foreign = foreign_links(); !foreign.empty()) {
        return {NetnsOutcome::failed,
                "refusing to run: this network namespace is not a fresh one (" + foreign + ")"};
    }
    return {NetnsOutcome::inside, {}};
}

::testing::AssertionResult ip(std::string_view arguments) {
    if (!inside_private_netns()) {
        return ::testing::AssertionFailure()
               << "ip " << arguments << ": refused outside a private network namespace";
    }
    std::vector<std::string> words = {"ip"};
    // Splits at spaces only, with no quoting, and skips empty words: in "link  set" the second
    // space gives end equal to at. After the last word `at` lies past the end, which stops the
    // loop.
    for (std::size_t at = 0; at < arguments.size();) {
        const std::size_t end = std::min(arguments.find(' ', at), arguments.size());
        if (end > at) words.emplace_back(arguments.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    // Pointers are taken only once `words` is complete, since growing it would move the strings
    // and leave earlier pointers dangling.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, ip_program(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // `posix_spawnp` returns the error number itself, so the message uses that and not `errno`.
    if (spawned != 0) {
        ::close(pipe[0]);
        return ::testing::AssertionFailure() << "cannot run ip (iproute2): " << std::strerror(spawned);
    }
    const std::string output = read_all(pipe[0]);
    ::close(pipe[0]);
    const int code = wait_exit_code(pid);
    if (code != 0) {
        return ::testing::AssertionFailure()
               << "ip " << arguments << " exited with " << code << ": " << output;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult mount_small_disk(const std::filesystem::path& at, std::uint64_t bytes) {
    if (!inside_private_netns()) {
        return ::testing::AssertionFailure() << "mount on " << at << ": refused outside a private namespace";
    }
    // For a mebibyte this reads "size=1048576,mode=0755", the size being in bytes.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("orvane-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return ::testing::AssertionFailure() << "mount tmpfs on " << at << ": " << std::strerror(errno);
    }
    return ::testing::AssertionSuccess();
}

void unmount_small_disk(const std::filesystem::path& at) {
    // Detaching takes the disk out of the tree even while files on it are open; outside the
    // private namespaces nothing happens.
    if (inside_private_netns()) ::umount2(at.c_str(), MNT_DETACH);
}

::testing::AssertionResult add_veth_pair(std::string_view link, std::string_view peer) {
    const std::string a(link);
    const std::string b(peer);
    // The names become words of one command line, so they may hold no spaces. The first failing
    // step is returned and the later ones do not run; both ends are set up because a veth link
    // carries traffic only then.
    if (auto made = ip("link add " + a + " type veth peer name " + b); !made) return made;
    if (auto up = ip("link set " + a + " up"); !up) return up;
    return ip("link set " + b + " up");
}

}  // namespace ov::testing
