#pragma once

#include <string>

#include "client/wake/unique_fd.hpp"

namespace ov::bench {

// A network namespace, kept alive by a descriptor of it.
class NetNamespace {
public:
    // The calling thread's.
    static NetNamespace current();
    // A new one with only its loopback link, up. Needs the rights of root in
    // the caller's user namespace. Throws std::runtime_error when refused.
    static NetNamespace fresh();

    int fd() const { return fd_.get(); }

private:
    explicit NetNamespace(client::UniqueFd fd) : fd_(std::move(fd)) {}
    client::UniqueFd fd_;
};

// Moves the calling thread into `into` for the guard's life, then back.
// Sockets, devices and child processes the thread makes meanwhile belong
// to `into`, and so do the threads it starts.
class InNamespace {
public:
    explicit InNamespace(const NetNamespace& into);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;

private:
    NetNamespace back_;
};

// Runs a shell command (ip, tc) in the calling thread's network namespace;
// throws std::runtime_error when it fails.
void run_command(const std::string& command);

}  // namespace ov::bench
