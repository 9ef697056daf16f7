/*
 * Starts a dbus-daemon of the test's own and sends file-manager method calls to it as an outside
 * program would. The constructor writes a bus configuration into the test folder, spawns the
 * daemon in the foreground and reads the address it prints through a pipe; when any step fails it
 * records why in `m_unavailable` and leaves `m_address` empty. The destructor ends the daemon only
 * when one was spawned. The call helpers open a fresh connection per call, report nothing on
 * success and the D-Bus error name and message on failure.
 */
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <fstream>
#include <vector>

extern char** environ;

namespace vemo::testing {

namespace {

constexpr const char* daemon_path = "/usr/bin/dbus-daemon";

// A session bus that lets everyone own names and call everything, and starts nothing.
std::string config(const std::filesystem::path& socket) {
  // Only EXTERNAL authentication is offered, and the policy lets any client own any name and send
  // to any destination, so the test can register the file-manager name itself.
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket.native() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace

PrivateBus::PrivateBus() {
  // Checked first so a machine without the daemon yields a reason instead of a spawn failure.
  if (::access(daemon_path, X_OK) != 0) {
    m_unavailable = "dbus-daemon is not installed";
    return;
  }
  const auto config_path = m_dir / "bus.conf";
  std::ofstream(config_path) << config(m_dir / "bus");
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    m_unavailable = "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The daemon is told to print to descriptor 3; the read end keeps O_CLOEXEC and so never reaches
  // the child.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);  // dup2 clears close-on-exec
  std::string program = daemon_path, config_arg = "--config-file=" + config_path.native(), nofork = "--nofork",
              print = "--print-address=3";
  char* argv[] = {program.data(), config_arg.data(), nofork.data(), print.data(), nullptr};
  const int spawned = posix_spawn(&m_pid, daemon_path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    // posix_spawn leaves the pid unspecified on failure; -1 keeps the destructor from signalling
    // it.
    m_pid = -1;
    ::close(pipe_fds[0]);
    m_unavailable = "dbus-daemon could not be started";
    return;
  }
  // The daemon prints its address once it listens.
  std::string line;
  pollfd wait{pipe_fds[0], POLLIN, 0};
  // Reads until a whole line has arrived; each wait for data may last up to 10 s, and a timeout,
  // end of file or read error stops the loop.
  while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) == 1) {
    char buffer[512];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (line.find('\n') == std::string::npos) {
    m_unavailable = "dbus-daemon did not say where it listens";
    return;
  }
  // Only the first line is kept, without its newline: the address the daemon listens on.
  m_address = line.substr(0, line.find('\n'));
}

PrivateBus::~PrivateBus() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

namespace {

std::optional<std::string> call(const std::string& address, const std::string& method, GVariant* arguments) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    // The floating argument value is sunk and dropped here, since no call will consume it.
    g_variant_unref(g_variant_ref_sink(arguments));
    std::string why = std::string("no connection: ") + error->message;
    g_error_free(error);
    return why;
  }
  // NO_AUTO_START makes the call fail at once when nobody owns the name, rather than asking the
  // bus to start a service.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.FileManager1",
                                                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                                method.c_str(), arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                10000, nullptr, &error);
  std::optional<std::string> result;
  if (reply != nullptr) {
    g_variant_unref(reply);
  } else {
    // The remote error name is read before stripping, because stripping removes it from the
    // message.
    gchar* name = g_dbus_error_get_remote_error(error);
    g_dbus_error_strip_remote_error(error);
    result = std::string(name != nullptr ? name : "(no name)") + " " + error->message;
    g_free(name);
    g_error_free(error);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return result;
}

}  // namespace

std::optional<std::string> call_file_manager(const std::string& address, const std::string& method,
                                             const std::vector<std::string>& uris, const std::string& startup_id) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  return call(address, method, g_variant_new("(ass)", &list, startup_id.c_str()));
}

std::optional<std::string> call_file_manager_raw(const std::string& address, const std::string& method,
                                                 const std::string& arguments) {
  // With no expected type given, the type is inferred from the text; text that does not parse
  // gives a message instead of a call.
  GVariant* parsed = g_variant_parse(nullptr, arguments.c_str(), nullptr, nullptr, nullptr);
  if (parsed == nullptr) return "unparsable arguments " + arguments;
  return call(address, method, parsed);
}

}  // namespace vemo::testing
