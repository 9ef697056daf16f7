#pragma once

#include <string>

namespace vemo::os {

// The system's description of an error number followed by the number, as in
// "No such file or directory (os error 2)". Every error text that reaches the user
// from a system call is written this way.
std::string os_error_text(int error_number);

}  // namespace vemo::os
