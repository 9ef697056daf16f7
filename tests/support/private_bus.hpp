#pragma once

// A message bus of the test's own: a dbus-daemon listening in a private folder, with no
// services to start, so that nothing outside the test answers or is disturbed.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_dir.hpp"

namespace vemo::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Why there is no bus (no dbus-daemon, or it did not start); nothing when it runs.
  const std::optional<std::string>& unavailable() const { return m_unavailable; }
  // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return m_address; }

 private:
  TestDir m_dir;
  pid_t m_pid = -1;
  std::string m_address;
  std::optional<std::string> m_unavailable;
};

// Calls `method` of org.freedesktop.FileManager1 on the bus at `address` as another program
// would, with (as uris, s startup_id). Nothing on success; else the D-Bus error's name (such
// as org.freedesktop.DBus.Error.InvalidArgs), a space and its message.
std::optional<std::string> call_file_manager(const std::string& address, const std::string& method,
                                             const std::vector<std::string>& uris,
                                             const std::string& startup_id = "");
// The same call with any arguments (a GVariant text such as "('one',)"), to send the wrong ones.
std::optional<std::string> call_file_manager_raw(const std::string& address, const std::string& method,
                                                 const std::string& arguments);

}  // namespace vemo::testing
