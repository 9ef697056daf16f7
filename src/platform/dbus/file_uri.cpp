#include "platform/dbus/file_uri.hpp"

#include <glib.h>

#include <memory>

namespace vemo::dbus {

namespace {
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;
}  // namespace

bool is_file_uri(std::string_view text) {
  // The text is copied into a std::string so that GLib gets a terminated string;
  // g_uri_parse_scheme gives nothing when the text has no valid scheme.
  const GText scheme(g_uri_parse_scheme(std::string(text).c_str()));
  return scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0;
}

tl::expected<std::filesystem::path, std::string> path_from_file_uri(std::string_view uri) {
  const std::string text(uri);
  // This is checked first because the C string handed to GLib would end at an embedded NUL and
  // hide the rest of the text.
  if (text.find('\0') != std::string::npos) return tl::unexpected(std::string("not a URI: it holds a NUL byte"));
  if (!is_file_uri(text)) return tl::unexpected("not a file URI: " + text);
  if (text.find('#') != std::string::npos) return tl::unexpected("a file URI with a fragment: " + text);
  char* host = nullptr;
  GError* error = nullptr;
  const GText path(g_filename_from_uri(text.c_str(), &host, &error));
  const GText host_owner(host);
  if (!path) {
    std::string reason = error != nullptr ? error->message : "malformed";
    g_clear_error(&error);
    return tl::unexpected("malformed file URI " + text + ": " + reason);
  }
  // Accepted hosts are none, an empty one, "localhost", or this machine's own name, each compared
  // without regard to ASCII case.
  if (host != nullptr && *host != '\0' && g_ascii_strcasecmp(host, "localhost") != 0 &&
      g_ascii_strcasecmp(host, g_get_host_name()) != 0)
    return tl::unexpected("a file on another machine: " + text);
  std::filesystem::path local = std::filesystem::path(path.get()).lexically_normal();
  if (!local.is_absolute()) return tl::unexpected("not an absolute file URI: " + text);
  // Drops a trailing empty filename: "/a/b/" normalizes to "/a/b/" and becomes "/a/b", while "/"
  // stays as it is.
  if (!local.has_filename() && local != local.root_path()) local = local.parent_path();
  return local;
}

}  // namespace vemo::dbus
