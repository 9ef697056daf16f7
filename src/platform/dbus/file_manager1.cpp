/*
 * Runs the FileManager1 D-Bus service on a thread and main context of its own, and hands accepted
 * calls to the interface thread through a locked queue. start builds a shared Bus, whose run()
 * connects, registers the object, asks for the name and then runs the loop. handle_call turns each
 * call into a FileManagerRequest, pushes it and calls wake. Changes of name state go through
 * set_state under the Bus mutex and condition variable, which wait_for_name and failure() read.
 * The destructor cancels a pending connection, quits the loop from inside its own context and
 * joins the thread.
 */
#include "platform/dbus/file_manager1.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/dbus/file_uri.hpp"

namespace vemo::dbus {

void FileManagerQueue::push(FileManagerRequest request) {
  std::lock_guard lock(m_mutex);
  m_requests.push_back(std::move(request));
}

// Moves the whole backlog out under the lock and clears it, so each request is returned by exactly
// one call; an empty queue gives an empty vector.
std::vector<FileManagerRequest> FileManagerQueue::take() {
  std::lock_guard lock(m_mutex);
  std::vector<FileManagerRequest> taken(std::make_move_iterator(m_requests.begin()),
                                        std::make_move_iterator(m_requests.end()));
  m_requests.clear();
  return taken;
}

namespace {

constexpr const char* bus_name = "org.freedesktop.FileManager1";
constexpr const char* object_path = "/org/freedesktop/FileManager1";
// The introspection data the object is registered with; the bus checks each call's signature
// against it before handle_call runs.
constexpr const char* interface_xml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// Maps a method name to its enum value; any other name gives nothing and is answered as an unknown
// method.
std::optional<FileManagerMethod> method_named(std::string_view name) {
  if (name == "ShowFolders") return FileManagerMethod::ShowFolders;
  if (name == "ShowItems") return FileManagerMethod::ShowItems;
  if (name == "ShowItemProperties") return FileManagerMethod::ShowItemProperties;
  return std::nullopt;
}

}  // namespace

// Everything the bus thread touches. The object keeps it alive until the thread has ended.
struct FileManager1::Bus {
  std::string address;
  std::function<void()> wake;
  std::shared_ptr<FileManagerQueue> queue;
  // The context, loop and cancellable are created together with the Bus and released in its
  // destructor.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GCancellable* cancellable = g_cancellable_new();
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // state and failure are written on the bus thread and read on other threads, always under
  // `mutex`.
  NameState state = NameState::Connecting;
  std::string failure;

  ~Bus() {
    g_object_unref(cancellable);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Stores the state and its reason together, then wakes every waiter; a call without a reason,
  // such as the one for Owned, clears an earlier reason.
  void set_state(NameState new_state, std::string why = {}) {
    {
      std::lock_guard lock(mutex);
      state = new_state;
      failure = std::move(why);
    }
    changed.notify_all();
  }

  void run();
  void handle_call(const gchar* method_name, GVariant* parameters, GDBusMethodInvocation* invocation);
};

namespace {

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method_name,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  // user_data is the Bus that was passed at registration.
  static_cast<FileManager1::Bus*>(user_data)->handle_call(method_name, parameters, invocation);
}

const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

void FileManager1::Bus::handle_call(const gchar* method_name, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
  // The bus has checked the arguments against the interface: (as uris, s startup_id).
  const auto method = method_named(method_name);
  if (!method) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method_name);
    return;
  }
  const gchar** uris = nullptr;
  const gchar* startup_id = nullptr;
  // With ^a&s, the array itself must be freed with g_free while its strings point into
  // `parameters`, and &s borrows the startup id; both are copied into the request before
  // `parameters` goes away.
  g_variant_get(parameters, "(^a&s&s)", &uris, &startup_id);
  FileManagerRequest request{*method, {}, startup_id};
  std::optional<std::string> refusal;
  // Conversion stops at the first refused URI, and that URI's reason becomes the error for the
  // whole call, so a partly valid list queues nothing.
  for (const gchar** uri = uris; uri != nullptr && *uri != nullptr && !refusal; ++uri) {
    if (auto path = path_from_file_uri(*uri)) request.paths.push_back(std::move(*path));
    else refusal = path.error();
  }
  g_free(uris);
  if (!refusal && request.paths.empty()) refusal = "no URIs were given";
  if (refusal) {
    spdlog::info("FileManager1.{} refused: {}", method_name, *refusal);
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  refusal->c_str());
    return;
  }
  // The reply goes out after the push, so a caller that got success will find its request already
  // queued; wake runs on this bus thread.
  queue->push(std::move(request));
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (wake) wake();
}

void FileManager1::Bus::run() {
  // Making the context thread-default before connecting ties the connection's callbacks and the
  // name's callbacks to this loop instead of the global default context.
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, &error);
  if (connection == nullptr) {
    const std::string why = error != nullptr ? error->message : "cannot connect";
    g_clear_error(&error);
    spdlog::warn("FileManager1 not offered: cannot connect to the session bus: {}", why);
    set_state(NameState::Failed, why);
    g_main_context_pop_thread_default(context);
    return;
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);  // a bus that goes away ends only this

  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  // The object is registered before the name is requested, so a call that arrives as soon as the
  // name is owned finds a handler; the vtable's user data is this Bus.
  const guint registration =
      g_dbus_connection_register_object(connection, object_path, node->interfaces[0], &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  guint owner = 0;
  if (registration == 0) {
    const std::string why = error != nullptr ? error->message : "cannot register the object";
    g_clear_error(&error);
    spdlog::warn("FileManager1 not offered: {}", why);
    set_state(NameState::Failed, why);
  } else {
    // The acquired callback sets Owned. The lost callback tells a closed connection (Failed) apart
    // from another program holding the name (Waiting).
    owner = g_bus_own_name_on_connection(
        connection, bus_name, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer user_data) {
          spdlog::info("FileManager1: serving {} on the session bus", bus_name);
          static_cast<Bus*>(user_data)->set_state(NameState::Owned);
        },
        [](GDBusConnection* lost_connection, const gchar*, gpointer user_data) {
          auto* bus = static_cast<Bus*>(user_data);
          if (lost_connection == nullptr || g_dbus_connection_is_closed(lost_connection)) {
            spdlog::warn("FileManager1: the session bus connection closed");
            bus->set_state(NameState::Failed, "the connection closed");
          } else {
            spdlog::info("FileManager1: {} belongs to another program; waiting for it", bus_name);
            bus->set_state(NameState::Waiting, "another program owns the name");
          }
        },
        this, nullptr);
    // Blocks until the destructor's idle source quits the loop; on the registration failure branch
    // the loop never runs.
    g_main_loop_run(loop);
  }

  // Teardown undoes setup in reverse order and is reached from both branches, each step skipped
  // when its part was never made.
  if (owner != 0) g_bus_unown_name(owner);
  if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  // Whatever the closing left for this context (the name's last callbacks) runs here, not later.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
}

std::unique_ptr<FileManager1> FileManager1::start(std::string address, std::function<void()> wake) {
  std::unique_ptr<FileManager1> service(new FileManager1());
  auto bus = std::make_shared<Bus>();
  bus->address = std::move(address);
  bus->wake = std::move(wake);
  bus->queue = service->m_queue;
  // The thread gets a raw pointer; the FileManager1 keeps the Bus alive through m_bus, and its
  // destructor joins the thread before that member is destroyed.
  bus->thread = std::thread([raw = bus.get()] { raw->run(); });
  service->m_bus = std::move(bus);
  return service;
}

std::unique_ptr<FileManager1> FileManager1::start_on_session_bus(std::function<void()> wake) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An unset or empty address gives no service object at all, so callers must handle a null
  // result.
  if (address == nullptr || *address == '\0') {
    spdlog::info("FileManager1 not offered: there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    return nullptr;
  }
  return start(address, std::move(wake));
}

FileManager1::~FileManager1() {
  if (!m_bus) return;
  // A connection still being made is given up; a running loop is ended from inside its own
  // context (a quit asked before the loop runs would be lost, a source waits for it).
  g_cancellable_cancel(m_bus->cancellable);
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      m_bus->loop, nullptr);
  // If run has already returned, this source is never dispatched, and the join below still
  // completes.
  g_source_attach(quit, m_bus->context);
  g_source_unref(quit);
  if (m_bus->thread.joinable()) m_bus->thread.join();
}

FileManager1::NameState FileManager1::wait_for_name(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_bus->mutex);
  // Waiting does not end the wait: while another program holds the name, this waits for the full
  // limit and returns Waiting, and Connecting means the limit ran out first.
  m_bus->changed.wait_for(lock, limit,
                          [&] { return m_bus->state == NameState::Owned || m_bus->state == NameState::Failed; });
  return m_bus->state;
}

std::string FileManager1::failure() const {
  std::lock_guard lock(m_bus->mutex);
  return m_bus->failure;
}

}  // namespace vemo::dbus
