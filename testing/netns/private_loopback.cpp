/*
 * Gives the calling process its own user and network namespaces, maps it to root there, and then
 * switches on the loopback link, which a new network namespace starts with down.
 */
#include "testing/netns/private_loopback.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "testing/netns/id_maps.hpp"

namespace ov::testing {

void enter_private_loopback() {
    // The ids are read before unsharing, as afterwards they show as the overflow id until the maps
    // are written.
    const std::string uid_map = "0 " + std::to_string(::getuid()) + " 1\n";
    const std::string gid_map = "0 " + std::to_string(::getgid()) + " 1\n";
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        throw std::runtime_error(std::string("no private network namespace: ") + std::strerror(errno));
    }
    if (!map_root(uid_map, gid_map)) {
        throw std::runtime_error("the private user namespace's id maps cannot be written");
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // Adds to the flags just read, so the link's other flags are kept.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) ::close(fd);
    if (!up) throw std::runtime_error("the private loopback link did not come up");
}

}  // namespace ov::testing
