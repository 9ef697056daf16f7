#pragma once

// What the tests' FUSE servers (slowfs, the service emulator) have in common: starting the
// server process, a private folder for its mount point, and detaching a mount that is left.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::testing {

// Whether something is mounted at `path`, by this process's /proc/self/mountinfo.
bool is_mount_point(const std::filesystem::path& path);

namespace fuse_server {

// `what`, a colon and the text of the current errno.
std::string errno_text(const std::string& what);

// A fresh folder /tmp/PREFIX-XXXXXX that only we can enter, checked after creation, with
// symbolic links in its name resolved so that it reads as /proc/self/mountinfo writes it.
tl::expected<std::filesystem::path, std::string> make_private_dir(const std::string& prefix);

// "exited with status N", "was ended by signal N" for a wait status.
std::string describe_status(int status);

bool is_fuse_mounted(const std::filesystem::path& path);

// Starts `args` with stdin from /dev/null, stdout and stderr into `output_fd` (when not
// negative) and default signal handling whatever the test process has set up.
tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& args, int output_fd, bool search_path);

// Detaches whatever is mounted at `path`, busy or not: directly as root, through fusermount3
// otherwise.
tl::expected<void, std::string> detach(const std::filesystem::path& path);

}  // namespace fuse_server
}  // namespace vemo::testing
