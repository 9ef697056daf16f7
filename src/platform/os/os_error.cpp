#include "platform/os/os_error.hpp"

#include <cstring>
#include <string>

namespace vemo::os {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns a pointer that may or may not point into the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  std::string result = text != nullptr ? text : "Unknown error";
  result += " (os error ";
  result += std::to_string(error_number);
  result += ')';
  return result;
}

}  // namespace vemo::os
