#pragma once

#include <chrono>

// Partial files that no process receives any more: left behind by a process
// that ended before it could remove them (a quit whose removal outran its
// grace on a slow file system, a crash, a power cut).
namespace ov::client::files {

// How long a partial file nobody holds must have gone unwritten to count as
// left behind: one just made is not yet held by its maker.
inline constexpr std::chrono::minutes orphan_age{1};

// Removes the partial files in the folder open as `folder_fd` that no
// process holds (a receiving process holds its partial file locked until it
// is renamed or removed) and that nothing has written for `orphan_age`.
// Never fails: what cannot be looked at or removed stays.
void remove_orphaned_partials(int folder_fd);

// Takes the lock that marks `file_fd`, a partial file, as held by this process.
void hold_partial(int file_fd);

}  // namespace ov::client::files
