#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vemo::dbus {

enum class FileManagerMethod { ShowFolders, ShowItems, ShowItemProperties };

// One call of the freedesktop FileManager1 interface, its URIs already local paths.
struct FileManagerRequest {
  FileManagerMethod method = FileManagerMethod::ShowFolders;
  std::vector<std::filesystem::path> paths;  // absolute, in the caller's order; never empty
  std::string startup_id;
  bool operator==(const FileManagerRequest&) const = default;
};

// Requests on their way from the bus thread to the interface thread. Any thread may use it.
class FileManagerQueue {
 public:
  void push(FileManagerRequest request);
  // The requests that arrived since the last call, oldest first.
  std::vector<FileManagerRequest> take();

 private:
  std::mutex m_mutex;
  std::deque<FileManagerRequest> m_requests;
};

// Serves org.freedesktop.FileManager1 at /org/freedesktop/FileManager1 on a message bus, from
// a thread of its own with its own main context: ShowFolders, ShowItems and
// ShowItemProperties, each taking (as uris, s startup_id). A call whose list is empty or holds
// a URI that is not a local file:// URI is answered with org.freedesktop.DBus.Error.InvalidArgs
// and queues nothing; an accepted call is queued and `wake` is called on the bus thread, so
// that the interface thread comes for it. Neither thread ever waits for the other.
//
// Another owner of the name keeps it: this one waits in the bus's queue and takes over the
// name when that owner leaves.
class FileManager1 {
 public:
  enum class NameState { Connecting, Owned, Waiting, Failed };

  // Connects to the bus at `address` (a D-Bus address) and asks for the name on a new thread;
  // returns at once. Failures are logged and seen in name_state().
  static std::unique_ptr<FileManager1> start(std::string address, std::function<void()> wake);
  // The same on the session bus of DBUS_SESSION_BUS_ADDRESS; nothing, and a line in the log,
  // when that is unset or empty.
  static std::unique_ptr<FileManager1> start_on_session_bus(std::function<void()> wake);

  // Gives the name back, closes the connection and ends the thread.
  ~FileManager1();
  FileManager1(const FileManager1&) = delete;
  FileManager1& operator=(const FileManager1&) = delete;

  const std::shared_ptr<FileManagerQueue>& requests() const { return m_queue; }
  // Waits at most `limit` for the name to be owned or the connection to fail; the state then.
  NameState wait_for_name(std::chrono::milliseconds limit) const;
  // Why the state is Failed (or Waiting); empty otherwise.
  std::string failure() const;

  struct Bus;  // the bus thread's side

 private:
  FileManager1() = default;
  std::shared_ptr<FileManagerQueue> m_queue = std::make_shared<FileManagerQueue>();
  std::shared_ptr<Bus> m_bus;
};

}  // namespace vemo::dbus
