#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vemo::app {

// Hands a file to the desktop's default application for its type; the application runs on
// its own. The error is the desktop's own sentence ("No application is registered as
// handling this file").
tl::expected<void, std::string> open_with_default_application(const std::filesystem::path& path);

// Starts the program "terminal" from the search path in `folder`, without waiting for it.
tl::expected<void, std::string> open_terminal(const std::filesystem::path& folder);

}  // namespace vemo::app
