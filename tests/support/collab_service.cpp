/*
 * Runs the collaboration-service emulator as a child process for tests and cleans up after it.
 * start() makes a private folder with the mount point, the scenario file and an output file. It
 * spawns the emulator with those paths and polls until the mount is a FUSE mount and the
 * emulator's JSON-lines log shows a "started" event. log() and events() re-read that log on every
 * call. set_scenario() swaps the scenario file by rename, sends SIGHUP and polls for a new
 * "reloaded" event. stop(), also called by the destructor and move assignment, ends the process,
 * detaches the mount, deletes the files and joins every failure into one message.
 */
#include "support/collab_service.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "platform/os/os_error.hpp"
#include "support/fuse_server.hpp"
#include "support/slow_mount.hpp"
#include "support/test_dir.hpp"

extern char** environ;

namespace vemo::testing {
namespace {

using namespace fuse_server;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#ifdef COLLAB_SERVICE_PATH
// Set at build time through COLLAB_SERVICE_PATH and left empty otherwise; start() and
// collab_service_available() both treat an empty path as the emulator not having been built.
const std::string emulator_program = COLLAB_SERVICE_PATH;
#else
const std::string emulator_program;
#endif
constexpr const char* not_built = "vemo-collab-service was not built: pkg-config found no fuse3";

// Bounds the polling in start(); the failure text there says "10 s" literally, so a change here
// needs that text changed too.
constexpr auto mount_timeout = 10s;
// Bounds the wait in set_scenario(), whose failure text also states "10 s" literally.
constexpr auto reload_timeout = 10s;
// Generous: under the sanitizers the emulator checks its whole heap on the way out, and a
// loaded machine may take seconds to let the kernel drop the mount.
constexpr auto term_timeout = 20s;
// The sleep between checks in every wait loop here; with the 10 s timeouts that is at most about a
// thousand checks per wait.
constexpr auto poll_interval = 10ms;

// Reads a whole file as bytes. A file that cannot be opened gives an empty string rather than an
// error, which start()'s polling meets through log() before the emulator has written its log.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Prepares captured output for one-line error messages: trailing newlines are dropped, so
// "boom\n\n" becomes "boom", and an empty file becomes a visible placeholder instead of nothing.
std::string output_of(const std::filesystem::path& file) {
  std::string s = slurp(file);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s.empty() ? "(nothing printed)" : s;
}

// Writes `text` to a new file `path` (0600); it must not exist yet.
tl::expected<void, std::string> write_new(const std::filesystem::path& path, const std::string& text) {
  // O_EXCL makes the call fail if anything already has this name, and O_NOFOLLOW refuses a
  // symbolic link in its place, so the file written is always a new one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(errno_text("create " + path.native()));
  std::size_t done = 0;
  // write() may take only part of the buffer, so the loop resumes at `done` until every byte is
  // out; an interrupted call is retried, and a zero-byte write counts as failure so the loop
  // cannot spin.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is formatted before close() so that close cannot change errno first.
      const std::string error = errno_text("write " + path.native());
      ::close(fd);
      return tl::unexpected(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // A failing close() is reported as well, so an error that surfaces only at close still fails the
  // write.
  if (::close(fd) != 0) return tl::unexpected(errno_text("close " + path.native()));
  return {};
}

// Parses the emulator's log, one JSON value per newline-terminated line; a line that does not
// parse is dropped rather than failing the call. For "a\nb", getline reads "b" with end-of-file
// set and the loop stops, so only "a" is parsed.
std::vector<nlohmann::json> parse_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  std::string line;
  // A line still being written has no newline yet and is left for the next call.
  while (std::getline(in, line)) {
    if (in.eof()) break;
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
  }
  return lines;
}

// Matches on the "event" member; a line without one counts as the empty kind.
bool has_event(const std::vector<nlohmann::json>& lines, const std::string& kind) {
  for (const auto& line : lines)
    if (line.value("event", "") == kind) return true;
  return false;
}

// The share socket goes into the private folder unless the scenario says where (null: the
// emulator's own choice), so that clean-up finds it even after the emulator was killed.
nlohmann::json with_socket(nlohmann::json scenario, const std::filesystem::path& dir) {
  // The scenario is taken by value, so only this copy gains the key: {} becomes {"share_socket":
  // "<dir>/share.sock"}, the name stop() later unlinks. A key already present, null included, is
  // left as given, and a non-object passes through unchanged.
  if (scenario.is_object() && !scenario.contains("share_socket"))
    scenario["share_socket"] = (dir / "share.sock").native();
  return scenario;
}

}  // namespace

// Each early return below drops `service`, whose destructor calls stop(); while m_dir is still
// empty that does nothing, and once m_dir is set it removes whatever was made so far.
tl::expected<CollabService, std::string> CollabService::start(const std::filesystem::path& backing,
                                                              const nlohmann::json& scenario) {
  if (emulator_program.empty()) return tl::unexpected(std::string(not_built));
  CollabService service;
  auto dir = make_private_dir("files-collab");
  if (!dir) return tl::unexpected(dir.error());
  // From here on, `service` removes what was made if start fails.
  service.m_dir = *dir;
  service.m_mount = *dir / "mnt";
  // The mount point lives inside the private folder, so stop() removes it before the folder
  // itself.
  if (::mkdir(service.m_mount.c_str(), 0700) != 0) return tl::unexpected(errno_text("mkdir " + service.m_mount.native()));
  // Written with O_EXCL, so this relies on the folder being freshly made.
  if (auto written = write_new(*dir / "scenario.json", with_socket(scenario, *dir).dump(2)); !written) return tl::unexpected(written.error());
  const std::filesystem::path output = *dir / "output";
  // Handed to spawn() and closed here whether or not spawn succeeded; output_of() reads it back to
  // explain failures.
  const int output_fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (output_fd < 0) return tl::unexpected(errno_text("create " + output.native()));
  const auto pid = spawn({emulator_program, "--backing", backing.native(), "--mount", service.m_mount.native(),
                          "--scenario", (*dir / "scenario.json").native(), "--log", (*dir / "log").native()},
                         output_fd, false);
  ::close(output_fd);
  if (!pid) return tl::unexpected(pid.error());
  // m_pid is set only after a successful spawn, so stop() never signals a process that was not
  // started here.
  service.m_pid = *pid;

  const auto deadline = Clock::now() + mount_timeout;
  // The loop ends only when both hold: the kernel shows a FUSE mount at the mount point and the
  // log has a "started" line.
  while (!is_fuse_mounted(service.m_mount) || !has_event(service.log(), "started")) {
    int status = 0;
    // WNOHANG notices an early exit without blocking. That call also reaps the child, so m_pid is
    // cleared to keep stop() from signalling or waiting on a pid that no longer belongs to it.
    if (::waitpid(service.m_pid, &status, WNOHANG) == service.m_pid) {
      service.m_pid = -1;
      return tl::unexpected("vemo-collab-service " + describe_status(status) + " before mounting: " + output_of(output));
    }
    // m_pid is still set on this path, so the destructor's stop() sends SIGTERM to the unmounted
    // emulator and cleans up.
    if (Clock::now() > deadline) return tl::unexpected("vemo-collab-service did not mount within 10 s: " + output_of(output));
    std::this_thread::sleep_for(poll_interval);
  }
  // The move constructor empties the local, so its destructor has nothing to stop.
  return service;
}

// Each member is taken with std::exchange, so the source ends with an empty folder and pid -1,
// which makes its destructor's stop() return at once.
CollabService::CollabService(CollabService&& other) noexcept
    : m_dir(std::exchange(other.m_dir, {})),
      m_mount(std::exchange(other.m_mount, {})),
      m_pid(std::exchange(other.m_pid, -1)) {}

// The emulator held before is stopped first; its clean-up result is discarded here, whereas the
// destructor reports it.
CollabService& CollabService::operator=(CollabService&& other) noexcept {
  if (this != &other) {
    (void)stop();
    m_dir = std::exchange(other.m_dir, {});
    m_mount = std::exchange(other.m_mount, {});
    m_pid = std::exchange(other.m_pid, -1);
  }
  return *this;
}

// ADD_FAILURE marks the running test as failed without aborting it, so clean-up problems show up
// in the test whose emulator caused them.
CollabService::~CollabService() {
  if (const auto stopped = stop(); !stopped) ADD_FAILURE() << "CollabService clean-up: " << stopped.error();
}

// Re-reads the whole log on each call, so results include the latest lines; an object that was
// stopped or moved from has an empty m_dir and yields nothing.
std::vector<nlohmann::json> CollabService::log() const {
  if (m_dir.empty()) return {};
  return parse_lines(slurp(m_dir / "log"));
}

// Kept in log order; callers index the result, e.g. back() for the latest event of a kind.
std::vector<nlohmann::json> CollabService::events(const std::string& kind) const {
  std::vector<nlohmann::json> out;
  for (auto& line : log())
    if (line.value("event", "") == kind) out.push_back(std::move(line));
  return out;
}

// Preconditions: the emulator runs, and the folder holds no leftover scenario.json.next, since
// write_new uses O_EXCL.
tl::expected<void, std::string> CollabService::set_scenario(const nlohmann::json& scenario) {
  if (m_pid <= 0) return tl::unexpected(std::string("the emulator is not running"));
  const std::filesystem::path next = m_dir / "scenario.json.next";
  if (auto written = write_new(next, with_socket(scenario, m_dir).dump(2)); !written) return tl::unexpected(written.error());
  // Our own file in our private folder: replacing it is the point.
  if (::rename(next.c_str(), (m_dir / "scenario.json").c_str()) != 0) return tl::unexpected(errno_text("rename " + next.native()));
  // Counted before the signal so that earlier reloads cannot satisfy the wait: with two "reloaded"
  // lines already logged, only a third ends the loop.
  const std::size_t before = events("reloaded").size();
  if (::kill(m_pid, SIGHUP) != 0) return tl::unexpected(errno_text("SIGHUP"));
  const auto deadline = Clock::now() + reload_timeout;
  for (;;) {
    const auto reloads = events("reloaded");
    if (reloads.size() > before) {
      // Only the newest "reloaded" line is judged: its "ok" member decides, and a missing "error"
      // member shows as "?".
      if (reloads.back().value("ok", false)) return {};
      return tl::unexpected("the emulator kept its old scenario: " + reloads.back().value("error", std::string("?")));
    }
    // The 10 s here restates reload_timeout.
    if (Clock::now() > deadline) return tl::unexpected(std::string("the emulator did not reload within 10 s"));
    std::this_thread::sleep_for(poll_interval);
  }
}

// After this, stop() skips its signalling stage because m_pid is -1, and only detaches the mount
// and removes files.
void CollabService::kill_server() {
  if (m_pid < 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

tl::expected<void, std::string> CollabService::stop() {
  // An empty m_dir means never started, already stopped or moved from; nothing is done.
  if (m_dir.empty()) return {};
  std::vector<std::string> problems;
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    // Polls with WNOHANG instead of a blocking wait, so term_timeout bounds how long the emulator
    // may take.
    const auto deadline = Clock::now() + term_timeout;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(poll_interval);
    // ended still 0 means the deadline passed with the child running; it is then killed and
    // reaped.
    if (ended == 0) {
      // The 20 s in this text restates term_timeout.
      problems.push_back("vemo-collab-service did not end within 20 s of SIGTERM and was killed");
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    } else if (ended == m_pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      // A non-zero exit or a death by signal is reported together with the emulator's output.
      problems.push_back("vemo-collab-service " + describe_status(status) + ": " + output_of(m_dir / "output"));
    }
    m_pid = -1;
  }
  // Left behind when the emulator died, or when it could not unmount itself.
  if (const auto detached = detach(m_mount); !detached) problems.push_back(detached.error());
  // ENOENT is tolerated so the list can name files a given run never made, such as the .next file
  // after a successful rename or the socket when the scenario put it elsewhere.
  for (const char* name : {"scenario.json", "scenario.json.next", "log", "output", "share.sock"}) {
    const std::filesystem::path file = m_dir / name;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) problems.push_back(errno_text("unlink " + file.native()));
  }
  // The mount point goes first because it sits inside m_dir; rmdir on a still-mounted point fails,
  // hence the detach above.
  for (const std::filesystem::path& folder : {m_mount, m_dir}) {
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) problems.push_back(errno_text("rmdir " + folder.native()));
  }
  // Cleared even when problems were recorded, so a later stop() or the destructor neither retries
  // nor reports them twice.
  m_dir.clear();
  m_mount.clear();
  if (problems.empty()) return {};
  // Problems are joined in the order found, e.g. "a; b".
  std::string text = problems.front();
  for (std::size_t i = 1; i < problems.size(); ++i) text += "; " + problems[i];
  return tl::unexpected(text);
}

bool collab_service_available(std::string* reason) {
  // A function-local static, so the checks run once per process and later calls return the cached
  // reason; empty means available. The checks stop at the first failure: path configured, program
  // executable, /dev/fuse openable, then a real start and stop.
  static const std::string why_not = []() -> std::string {
    if (emulator_program.empty()) return not_built;
    if (::access(emulator_program.c_str(), X_OK) != 0) return errno_text("vemo-collab-service at " + emulator_program);
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno_text("open /dev/fuse");
    ::close(fd);
    TestDir backing;
    auto trial = CollabService::start(backing.path(), nlohmann::json::object());
    if (!trial) return "cannot mount a FUSE file system here: " + trial.error();
    // stop() is called explicitly so its failure becomes the reason; the destructor that follows
    // finds m_dir cleared and does nothing.
    if (const auto stopped = trial->stop(); !stopped) return "a trial emulator did not end cleanly: " + stopped.error();
    return {};
  }();
  if (reason != nullptr) *reason = why_not;
  return why_not.empty();
}

}  // namespace vemo::testing
