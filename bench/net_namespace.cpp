#include "bench/net_namespace.hpp"

#include <fcntl.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace ov::bench {
namespace {

std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

NetNamespace NetNamespace::current() {
    client::UniqueFd fd(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    if (!fd) throw failure("cannot open this thread's network namespace");
    return NetNamespace(std::move(fd));
}

NetNamespace NetNamespace::fresh() {
    // A thread of its own leaves for the new namespace, so the caller's stays as it is.
    client::UniqueFd fd;
    std::string refused;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            refused = std::string("no new network namespace: ") + std::strerror(errno);
            return;
        }
        try {
            fd = std::move(current().fd_);
            run_command("ip link set lo up");
        } catch (const std::exception& e) {
            refused = e.what();
        }
    }).join();
    if (!refused.empty()) throw std::runtime_error(refused);
    return NetNamespace(std::move(fd));
}

InNamespace::InNamespace(const NetNamespace& into) : back_(NetNamespace::current()) {
    if (::setns(into.fd(), CLONE_NEWNET) != 0) throw failure("cannot enter a network namespace");
}

InNamespace::~InNamespace() {
    if (::setns(back_.fd(), CLONE_NEWNET) != 0) std::abort();  // the thread would go on in the wrong place
}

void run_command(const std::string& command) {
    // The tools live in sbin, which a user's PATH may leave out.
    const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\" " + command;
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace ov::bench
