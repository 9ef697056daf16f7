/*
 * Computes a line diff. split_lines cuts both texts into views, and intern maps each distinct line
 * to an int, so comparing two lines is integer equality. Differ turns the two int sequences into
 * Same, Removed and Added ops: it trims the common prefix and suffix, then splits the rest
 * recursively at a middle snake. line_diff walks the ops with one index into each text, emitting
 * each changed stretch's removals before its additions. m_steps is shared by every middle_snake
 * call of one Differ, so kStepBudget bounds the whole diff.
 */
#include "model/line_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <unordered_map>

namespace vemo::model {

namespace {

// Spent across one Differ; once it is exceeded, each region still being searched falls back to a
// whole removal plus addition.
constexpr std::int64_t kStepBudget = 2'000'000;

enum class Op : std::uint8_t { Same, Removed, Added };

// Lines as small integers: equal lines get the same number, so comparing is one instruction.
struct Interned {
  std::vector<int> a, b;
};

// ids.size() is evaluated before emplace inserts, so a new line gets the next number and a
// repeated line keeps its first one. For example, a = {x, y} and b = {y, z} give a = {0, 1} and b
// = {1, 2}.
Interned intern(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::unordered_map<std::string_view, int> ids;
  ids.reserve(a.size() + b.size());
  Interned out;
  out.a.reserve(a.size());
  out.b.reserve(b.size());
  for (const auto line : a) out.a.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
  for (const auto line : b) out.b.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
  return out;
}

class Differ {
 public:
  // Holds references only: both vectors must outlive the Differ.
  Differ(const std::vector<int>& a, const std::vector<int>& b) : m_a(a), m_b(b) {}

  std::vector<Op> run() {
    compare(0, static_cast<int>(m_a.size()), 0, static_cast<int>(m_b.size()));
    // m_ops is moved out, so run is meant to be called once.
    return std::move(m_ops);
  }

 private:
  void emit(Op op, int count) { m_ops.insert(m_ops.end(), static_cast<std::size_t>(count), op); }

  // The ops turning a[a0, a1) into b[b0, b1), appended in order.
  void compare(int a0, int a1, int b0, int b1) {
    // The common prefix is emitted before the middle and the suffix after it, so the ops come out
    // in reading order and the search only sees the differing core.
    int prefix = 0;
    while (a0 + prefix < a1 && b0 + prefix < b1 && m_a[a0 + prefix] == m_b[b0 + prefix]) ++prefix;
    emit(Op::Same, prefix);
    a0 += prefix;
    b0 += prefix;
    int suffix = 0;
    while (a1 - suffix > a0 && b1 - suffix > b0 && m_a[a1 - suffix - 1] == m_b[b1 - suffix - 1]) ++suffix;
    a1 -= suffix;
    b1 -= suffix;
    if (a0 == a1) {
      emit(Op::Added, b1 - b0);
    } else if (b0 == b1) {
      emit(Op::Removed, a1 - a0);
    } else if (auto split = middle_snake(a0, a1, b0, b1)) {
      compare(a0, split->first, b0, split->second);
      compare(split->first, a1, split->second, b1);
    } else {
      // Reached when middle_snake gives up. For example, {1,2,3} against {1,4,3} trims to one
      // differing line on each side, finds no split, and emits one Removed then one Added.
      emit(Op::Removed, a1 - a0);
      emit(Op::Added, b1 - b0);
    }
    emit(Op::Same, suffix);
  }

  // A point of a shortest edit path through the region, found by searching from both ends
  // at once until the paths meet; nothing when the region has no line in common or the
  // budget is spent.
  std::optional<std::pair<int, int>> middle_snake(int a0, int a1, int b0, int b1) {
    const int n = a1 - a0, m = b1 - b0;
    // An edit path through the region is at most n + m long, and each search covers half of it.
    // Diagonals k = x - y are indexed as offset + k; the two extra slots leave room for the k+1
    // read on the outermost diagonal.
    const int max_d = (n + m + 1) / 2;
    const int offset = max_d;
    const int length = 2 * max_d + 2;
    std::vector<int> v1(static_cast<std::size_t>(length), -1), v2(static_cast<std::size_t>(length), -1);
    // Seeding diagonal 1 with 0 makes the d = 0 step on diagonal 0 start at (0, 0).
    v1[static_cast<std::size_t>(offset + 1)] = 0;
    v2[static_cast<std::size_t>(offset + 1)] = 0;
    const int delta = n - m;
    // When n - m is odd, the paths can only meet on a forward step; otherwise they meet on a
    // reverse step. Only that side checks for overlap.
    const bool front = delta % 2 != 0;  // the forward path meets the reverse one
    int k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
    const auto at = [](std::vector<int>& v, int i) -> int& { return v[static_cast<std::size_t>(i)]; };
    for (int d = 0; d < max_d; ++d) {
      // Each round is charged for the diagonals both searches may visit before any work is done,
      // so a spent budget stops at the start of a round.
      if ((m_steps += 2 * d + 2) > kStepBudget) return std::nullopt;
      for (int k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
        const int i1 = offset + k1;
        // Moves on from diagonal k+1 or k-1, whichever reached the larger x.
        int x1 = (k1 == -d || (k1 != d && at(v1, i1 - 1) < at(v1, i1 + 1))) ? at(v1, i1 + 1) : at(v1, i1 - 1) + 1;
        int y1 = x1 - k1;
        const int x1_start = x1;
        while (x1 < n && y1 < m && m_a[a0 + x1] == m_b[b0 + y1]) {
          ++x1;
          ++y1;
        }
        m_steps += x1 - x1_start;
        at(v1, i1) = x1;
        // x past n or y past m means this diagonal left the grid; narrowing k1_start and k1_end
        // keeps later rounds off it.
        if (x1 > n) {
          k1_end += 2;
        } else if (y1 > m) {
          k1_start += 2;
        } else if (front) {
          const int i2 = offset + delta - k1;
          // The reverse x counts from the region's end, so the two paths overlap once the forward
          // x reaches n minus the reverse x on the matching diagonal delta - k.
          if (i2 >= 0 && i2 < length && at(v2, i2) != -1 && x1 >= n - at(v2, i2)) return std::make_pair(a0 + x1, b0 + y1);
        }
      }
      for (int k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
        const int i2 = offset + k2;
        int x2 = (k2 == -d || (k2 != d && at(v2, i2 - 1) < at(v2, i2 + 1))) ? at(v2, i2 + 1) : at(v2, i2 - 1) + 1;
        int y2 = x2 - k2;
        const int x2_start = x2;
        while (x2 < n && y2 < m && m_a[a1 - x2 - 1] == m_b[b1 - y2 - 1]) {
          ++x2;
          ++y2;
        }
        m_steps += x2 - x2_start;
        at(v2, i2) = x2;
        if (x2 > n) {
          k2_end += 2;
        } else if (y2 > m) {
          k2_start += 2;
        } else if (!front) {
          const int i1 = offset + delta - k2;
          if (i1 >= 0 && i1 < length && at(v1, i1) != -1) {
            const int x1 = at(v1, i1);
            // Recovers the forward y as x minus its diagonal (i1 - offset).
            const int y1 = offset + x1 - i1;
            if (x1 >= n - x2) return std::make_pair(a0 + x1, b0 + y1);
          }
        }
      }
    }
    return std::nullopt;
  }

  const std::vector<int>& m_a;
  const std::vector<int>& m_b;
  std::vector<Op> m_ops;
  // Shared by every middle_snake call of this Differ, so the budget covers the whole diff rather
  // than one region.
  std::int64_t m_steps = 0;
};

}  // namespace

// An empty text gives no lines, and "a\n" gives only {"a"} because the loop ends when start
// reaches the end. "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<DiffLine> line_diff(std::string_view older, std::string_view newer) {
  const auto a = split_lines(older);
  const auto b = split_lines(newer);
  const Interned ids = intern(a, b);
  const std::vector<Op> ops = Differ(ids.a, ids.b).run();
  // Within a changed stretch, removed lines first, then added ones.
  std::vector<DiffLine> out;
  out.reserve(ops.size());
  std::size_t i = 0, j = 0, k = 0;
  while (k < ops.size()) {
    if (ops[k] == Op::Same) {
      // Same lines take their view from b, the newer text, and both indexes advance.
      out.push_back({DiffMark::Same, b[j]});
      ++i, ++j, ++k;
      continue;
    }
    // Finds the maximal run of non-Same ops and outputs it in two passes; i and j advance only for
    // their own kind. For example, ops Removed, Added, Removed give two removed lines, then one
    // added.
    std::size_t end = k;
    while (end < ops.size() && ops[end] != Op::Same) ++end;
    for (std::size_t x = k; x < end; ++x)
      if (ops[x] == Op::Removed) out.push_back({DiffMark::Removed, a[i++]});
    for (std::size_t x = k; x < end; ++x)
      if (ops[x] == Op::Added) out.push_back({DiffMark::Added, b[j++]});
    k = end;
  }
  return out;
}

std::string diff_line_text(const DiffLine& line) {
  const char* marker = line.mark == DiffMark::Same ? "  " : line.mark == DiffMark::Removed ? "- " : "+ ";
  std::string out(marker);
  out += line.text;
  return out;
}

}  // namespace vemo::model
