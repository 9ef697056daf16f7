/*
 * Sets up one process-wide spdlog logger. parse_level maps a fixed set of lowercase words to
 * spdlog levels. init, guarded by a once flag, builds a standard-error logger, takes its level
 * from the environment and installs it as the default logger.
 */
#include "platform/logging/logging.hpp"

#include <cstdlib>
#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace vemo::logging {

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, spdlog::level::level_enum> levels[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},   {"critical", spdlog::level::critical},
      {"off", spdlog::level::off},
  };
  for (const auto& [word, level] : levels)
    if (text == word) return level;
  return std::nullopt;
}

void init(std::string_view name) {
  static std::once_flag once;
  std::call_once(once, [name] {
    auto logger = spdlog::stderr_logger_mt(std::string(name));
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v");
    const char* env = std::getenv("VEMO_FILES_LOG");
    logger->set_level(parse_level(env != nullptr ? env : "").value_or(spdlog::level::info));
    spdlog::set_default_logger(std::move(logger));
  });
}

}  // namespace vemo::logging
