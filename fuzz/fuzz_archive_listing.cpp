// Listing an archive turns any bytes, under the name of each kind of archive, into entries or an
// error, without crashing, leaking or reading out of bounds. Archives come from anywhere, and
// the file view lists one as soon as it is opened.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fileops/archive.hpp"

namespace {

void write_input(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) ::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) ::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A private folder for each input, removed at once: libFuzzer ends without running exit
  // handlers, so nothing made for the whole run would ever be removed.
  std::string folder = "/tmp/files-fuzz-archive-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) ::abort();
  for (const char* name : {"input.zip", "input.tar", "input.tgz"}) {
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    write_input(path, data, size);
    (void)vemo::fileops::list_archive_folder(path, "");
    (void)vemo::fileops::list_archive_folder(path, "a");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
