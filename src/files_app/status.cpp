/*
 * Builds the status pill's text: clip_status first makes a status valid UTF-8 and then cuts it to
 * max_status_chars characters, and pill_text shows the status or else the item count, adding the
 * selection count when anything is selected.
 */
#include "files_app/status.hpp"

#include "i18n/catalog.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

std::string clip_status(std::string_view text) {
  std::string valid = text::lossy_utf8(text);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Only lead bytes are counted, so when the 513th character starts, with chars at 512, the
    // string is cut just before its lead byte and no character is split.
    if (chars++ == max_status_chars) {
      valid.resize(i);
      break;
    }
  }
  return valid;
}

std::string pill_text(const std::optional<std::string>& status, std::size_t entry_count, std::size_t selected_count) {
  std::string base = status ? *status : i18n::tr_args("files-item-count", {{"count", entry_count}});
  if (selected_count == 0) return base;
  return i18n::tr_args("files-selected-count", {{"base", std::move(base)}, {"count", selected_count}});
}

}  // namespace vemo::app
