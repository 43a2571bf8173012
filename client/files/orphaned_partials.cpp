#include "client/files/orphaned_partials.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "client/files/file_names.hpp"
#include "client/wake/unique_fd.hpp"

namespace ov::client::files {
namespace {

// Every write of a receiving process moves its file's modification time.
bool older_than_orphan_age(const struct stat& file) {
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(file.st_mtim.tv_sec));
    return std::chrono::system_clock::now() - written > orphan_age;
}

// Removes `name` when nobody holds it, it is old enough, and the name still
// refers to the file looked at.
void remove_if_orphaned(int folder_fd, const std::string& name) {
    const UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !older_than_orphan_age(opened))
        return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    struct stat named {};
    if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
    ::unlinkat(folder_fd, name.c_str(), 0);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void remove_orphaned_partials(int folder_fd) {
    // A listing of its own: the folder may be open for paths only.
    const int own = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return;
    // Owns `own` from here on.
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(own));
    if (!dir) {
        ::close(own);
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() > partial_suffix.size() && name.ends_with(partial_suffix))
            remove_if_orphaned(folder_fd, std::string(name));
    }
}

void hold_partial(int file_fd) {
    // Advisory: a file system without locks leaves the file unmarked, and
    // the age alone then keeps a file being received from the sweep.
    (void)::flock(file_fd, LOCK_EX | LOCK_NB);
}

}  // namespace ov::client::files
