/*
 * Sends each diagnostic line to the installed sink, or else to standard error with a prefix and
 * newline; one mutex guards both writing and replacing the sink.
 */
#include "platform/ui/diag.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace vemo_ui::diag {
namespace {
std::mutex g_mutex;
Sink g_sink;
}  // namespace

void write_line(std::string_view line) {
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    g_sink(line);
    return;
  }
  std::string out = "vemo-ui: ";
  out.append(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

Sink set_sink(Sink sink) {
  std::lock_guard lock(g_mutex);
  Sink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

}  // namespace vemo_ui::diag
