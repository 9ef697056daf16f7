#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vemo::app {

// Hands a file to the desktop's default application for its type; the application runs on
// its own. A file this process cannot open for reading (a link loop, a dangling link, no
// permission) is not handed over: the error is then the system's text for why, as os_error_text
// writes it. Otherwise the error is the desktop's own sentence ("No application is registered
// as handling this file").
tl::expected<void, std::string> open_with_default_application(const std::filesystem::path& path);

// Whether `path`, links followed, can be opened for reading; the errno when not. The file is
// opened without waiting (a FIFO without a writer, a device) and closed again at once. Uses
// system calls only, so it may run in a child forked from a threaded process.
tl::expected<void, int> check_readable(const std::filesystem::path& path);

// Starts the program "terminal" from the search path in `folder`, without waiting for it.
tl::expected<void, std::string> open_terminal(const std::filesystem::path& folder);

}  // namespace vemo::app
