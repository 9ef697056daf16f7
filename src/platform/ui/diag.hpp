#pragma once

#include <functional>
#include <string_view>

namespace vemo_ui::diag {

// Writes one diagnostic line (a newline is added) to standard error, prefixed with the
// program's name, or to the sink installed for tests. Safe from any thread.
void write_line(std::string_view line);

// Replaces where lines go; an empty function restores standard error. Returns the previous.
using Sink = std::function<void(std::string_view)>;
Sink set_sink(Sink sink);

}  // namespace vemo_ui::diag
