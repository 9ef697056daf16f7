#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace thumbnail {

struct Pixels;

// The thumbnail cache that the programs of the desktop share ($XDG_CACHE_HOME/thumbnails):
// one PNG per file, named after the file's URI, in "normal" (up to 128 pixels) or "large"
// (up to 256 pixels). A thumbnail is valid only for the URI and the modification time written
// into it; any other program may have written it, so it is read as untrusted input.

// The `file://` URI of an absolute path, percent-encoded as GLib does; nothing for a relative path.
std::optional<std::string> file_uri(const std::filesystem::path& path);

// The cache file name of a URI: the lowercase hexadecimal MD5 of the URI, then ".png".
std::string shared_thumbnail_name(std::string_view uri);

// The cache folder ("normal" or "large") for thumbnails of at most `size_px` pixels; nothing
// for larger ones, which the shared cache does not hold.
std::optional<std::string> shared_size_folder(unsigned size_px);

// Whether `png` is a thumbnail of `uri` as it was at `mtime` (whole seconds since 1970).
bool is_current_thumbnail(std::string_view png, const std::string& uri, std::int64_t mtime);

// A picture as a shared thumbnail of `uri` with its modification time and size.
std::optional<std::string> encode_shared_thumbnail(const Pixels& pixels, const std::string& uri, std::int64_t mtime,
                                                   std::uint64_t size);

}  // namespace thumbnail
