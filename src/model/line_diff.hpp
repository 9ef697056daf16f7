#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::model {

// How a line of two texts compares: in both, only in the older (removed) or only in the
// newer (added).
enum class DiffMark { Same, Removed, Added };

struct DiffLine {
  DiffMark mark = DiffMark::Same;
  std::string_view text;  // into one of the two texts given; without its line feed
  bool operator==(const DiffLine&) const = default;
};

// The lines of `text`: split at line feeds, a final line feed ending the last line rather
// than starting an empty one. A carriage return before a line feed stays part of its line,
// so a change of line endings shows as a change.
std::vector<std::string_view> split_lines(std::string_view text);

// A shortest line diff turning `older` into `newer` (Myers' algorithm in linear space), in
// reading order; within each changed stretch the removed lines come before the added ones.
// The work is bounded so that two texts of 48 KiB take a few milliseconds whatever they hold:
// past 2 million steps (beyond a thousand changed lines, far more than ordinary edits make)
// the stretches still unresolved are shown as removed and added whole, which is still a
// correct, if longer, diff.
std::vector<DiffLine> line_diff(std::string_view older, std::string_view newer);

// One line as a diff shows it: "  ", "- " or "+ " and the text.
std::string diff_line_text(const DiffLine& line);

}  // namespace vemo::model
