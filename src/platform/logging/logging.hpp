#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace vemo::logging {

// Sets up the process logger once: plain lines on standard error with time, level and
// message. The level comes from VEMO_FILES_LOG (trace, debug, info, warn, error, critical,
// off); info when unset or unknown. Later calls change nothing.
void init(std::string_view name = "files");

// The level named by a VEMO_FILES_LOG value, or nothing for an unknown name.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text);

}  // namespace vemo::logging
