/*
 * Implements the naming and validation rules of the shared desktop thumbnail cache, using GLib for
 * URIs and MD5 and png_text for the embedded tags. is_current_thumbnail and
 * encode_shared_thumbnail use the same Thumb::URI and Thumb::MTime keys, so a thumbnail written
 * here passes the check for the same URI and mtime.
 */
#include "platform/thumbnail/shared_thumbnails.hpp"

#include <glib.h>

#include <charconv>

#include "platform/thumbnail/png_text.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"

namespace thumbnail {

namespace {

constexpr const char* uri_key = "Thumb::URI";
constexpr const char* mtime_key = "Thumb::MTime";
constexpr const char* size_key = "Thumb::Size";

std::optional<std::int64_t> parse_seconds(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a decimal number, so "12abc" or an empty text gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> file_uri(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::string out(uri);
  g_free(uri);
  return out;
}

std::string shared_thumbnail_name(std::string_view uri) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.data(), static_cast<gssize>(uri.size()));
  std::string out = std::string(digest) + ".png";
  g_free(digest);
  return out;
}

std::optional<std::string> shared_size_folder(unsigned size_px) {
  // For example, 96 pixels gives "normal", 200 gives "large", and 300 gives nothing.
  if (size_px <= 128) return "normal";
  if (size_px <= 256) return "large";
  return std::nullopt;
}

bool is_current_thumbnail(std::string_view png, const std::string& uri, std::int64_t mtime) {
  const auto text = read_png_text(png, ThumbnailService::max_cached_side);
  if (!text) return false;
  std::optional<std::string_view> found_uri, found_mtime;
  for (const auto& [key, value] : *text) {
    // Only the first occurrence of each key counts. Larger than max_cached_side already failed in
    // read_png_text, before any tag is compared.
    if (key == uri_key && !found_uri) found_uri = value;
    if (key == mtime_key && !found_mtime) found_mtime = value;
  }
  if (!found_uri || !found_mtime || *found_uri != uri) return false;
  const auto seconds = parse_seconds(*found_mtime);
  return seconds && *seconds == mtime;
}

std::optional<std::string> encode_shared_thumbnail(const Pixels& pixels, const std::string& uri, std::int64_t mtime,
                                                   std::uint64_t size) {
  return encode_png(pixels, {{uri_key, uri}, {mtime_key, std::to_string(mtime)}, {size_key, std::to_string(size)}});
}

}  // namespace thumbnail
