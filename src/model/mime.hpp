#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemo::model {

inline constexpr std::string_view generic_mime = "application/octet-stream";

// The extension of a raw file name: the text after its last dot. A name whose only dot is
// its first character (".profile") has none, and neither has a name ending in a dot.
std::optional<std::string_view> name_extension(std::string_view name);

// The MIME type that the shared-mime-info table gives first for the name's extension alone;
// application/octet-stream when there is no extension, it is not UTF-8, or the table has no
// entry. Answers are cached per thread.
std::string mime_for_name(std::string_view name);

}  // namespace vemo::model
