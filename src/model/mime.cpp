#include "model/mime.hpp"

#include <gio/gio.h>

#include <unordered_map>

#include "platform/text/lossy_utf8.hpp"

namespace vemo::model {

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return name.substr(dot + 1);
}

namespace {

std::string guess(std::string_view extension) {
  // Asking with the extension alone makes only the last extension count ("a.tar.gz" is gzip).
  std::string probe(".");
  probe.append(extension);
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(probe.c_str(), nullptr, 0, &uncertain);
  // On Unix systems a GIO content type is the MIME type itself.
  std::string result = type != nullptr ? std::string(type) : std::string(generic_mime);
  g_free(type);
  return result;
}

}  // namespace

std::string mime_for_name(std::string_view name) {
  const auto extension = name_extension(name);
  if (!extension || !text::is_valid_utf8(*extension)) return std::string(generic_mime);
  // Neighbouring names mostly share their extension: remember the last answer.
  thread_local std::string last_extension;
  thread_local std::string last_mime;
  if (!last_mime.empty() && last_extension == *extension) return last_mime;
  thread_local std::unordered_map<std::string, std::string> cache;
  last_extension.assign(*extension);
  if (const auto it = cache.find(last_extension); it != cache.end()) return last_mime = it->second;
  if (cache.size() >= 4096) cache.clear();  // a folder of unique extensions must not grow this
  return last_mime = cache.emplace(last_extension, guess(*extension)).first->second;
}

}  // namespace vemo::model
