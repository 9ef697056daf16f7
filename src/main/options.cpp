#include "main/options.hpp"

#include <charconv>
#include <cmath>

namespace vemo::app {

Options::Options(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

std::optional<std::string> Options::value(std::string_view flag) const {
  for (std::size_t i = 0; i < m_arguments.size(); ++i) {
    const std::string_view argument = m_arguments[i];
    if (argument == flag) {
      if (i + 1 < m_arguments.size()) return m_arguments[i + 1];
      return std::nullopt;
    }
    if (argument.size() > flag.size() && argument.starts_with(flag) && argument[flag.size()] == '=')
      return std::string(argument.substr(flag.size() + 1));
  }
  return std::nullopt;
}

bool Options::has_flag(std::string_view flag) const {
  for (const auto& argument : m_arguments)
    if (argument == flag) return true;
  return false;
}

namespace {

// Decimal numbers as the usual number parsers read them: an optional "+" in front.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CanvasSize parse_canvas_size(std::string_view text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return {};
  const auto width = parse_number<std::uint32_t>(text.substr(0, x));
  const auto height = parse_number<std::uint32_t>(text.substr(x + 1));
  if (!width || !height) return {};
  return {*width, *height};
}

float parse_text_scale(std::string_view text) {
  const auto scale = parse_number<float>(text);
  if (!scale || !std::isfinite(*scale) || *scale < 0.5f || *scale > 4.0f) return 1.0f;
  return *scale;
}

std::string choose_actor(const std::optional<std::string>& quick_app_id, const std::optional<std::string>& user_id,
                         std::string_view current_actor_hex) {
  if (quick_app_id && !quick_app_id->empty()) return *quick_app_id;
  if (user_id && !user_id->empty()) return "files-" + *user_id;
  return "files-" + std::string(current_actor_hex.substr(0, 12));
}

}  // namespace vemo::app
