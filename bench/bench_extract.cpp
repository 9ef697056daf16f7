// Extracting archives with `extract_archive` against `bsdtar -xf` of the same archive in the same
// run, and listing the top folder of a large ZIP with `list_archive_folder` against
// `bsdtar -tf`. Wall-clock time: bsdtar runs in a child process and extraction on two threads,
// so the CPU time of one thread would not compare.
//
//   tar.gz   the mixed tree (bench_files.hpp, about 255 MB in 10 004 files) made by bsdtar -czf:
//            extraction time at most 1.0x bsdtar's.
//   zip      the same tree made by bsdtar --format zip: at most 1.0x bsdtar's.
//   listing  a ZIP of 100 000 entries (100 folders of 999 files of a few bytes each): listing
//            its top folder at most 1.2x the time of bsdtar -tf (to /dev/null).
//
// Each extraction goes into a fresh folder after everything was written back (sync), and the
// two extractors take turns at going first, so that neither inherits the other's write-back.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_files.hpp"
#include "fileops/archive.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vemo::bench::median;
using vemo::bench::run;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(2);
}

// bsdtar -tf `archive` with its listing thrown away; the wall time in seconds.
double time_bsdtar_list(const fs::path& archive) {
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(126);
    ::execlp("bsdtar", "bsdtar", "-tf", archive.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("bsdtar -tf failed");
  return seconds_since(start);
}

double time_list(const fs::path& archive, std::size_t expected) {
  const auto start = Clock::now();
  const auto entries = vemo::fileops::list_archive_folder(archive, "");
  const double seconds = seconds_since(start);
  if (!entries) fail("list_archive_folder failed: " + entries.error());
  if (entries->size() != expected) fail("list_archive_folder listed " + std::to_string(entries->size()) + " entries");
  return seconds;
}

double time_bsdtar_extract(const fs::path& archive, const fs::path& work) {
  const fs::path target = work / "bsdtar";
  fs::create_directory(target);
  ::sync();
  const auto start = Clock::now();
  run("bsdtar", {"-xf", archive.native(), "-C", target.native()});
  const double seconds = seconds_since(start);
  fs::remove_all(target);
  return seconds;
}

double time_extract(const fs::path& archive, const fs::path& work) {
  const fs::path target = work / "extracted";
  ::sync();
  const auto start = Clock::now();
  const auto files = vemo::fileops::extract_archive(archive, target);
  const double seconds = seconds_since(start);
  if (!files) fail("extract_archive failed: " + files.error());
  if (files->size() != 10'004) fail("extract_archive wrote " + std::to_string(files->size()) + " files");
  fs::remove_all(target);
  return seconds;
}

// Median wall times of bsdtar and of extract_archive over `rounds`, taking turns at going first.
std::pair<double, double> race_extract(const fs::path& archive, const fs::path& work, int rounds) {
  std::vector<double> bsdtar, ours;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) bsdtar.push_back(time_bsdtar_extract(archive, work));
    ours.push_back(time_extract(archive, work));
    if (round % 2 == 1) bsdtar.push_back(time_bsdtar_extract(archive, work));
  }
  return {median(bsdtar), median(ours)};
}

std::pair<double, double> race_list(const fs::path& archive, int rounds) {
  std::vector<double> bsdtar, ours;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) bsdtar.push_back(time_bsdtar_list(archive));
    ours.push_back(time_list(archive, 100));
    if (round % 2 == 1) bsdtar.push_back(time_bsdtar_list(archive));
  }
  return {median(bsdtar), median(ours)};
}

// A ZIP of 100 000 entries: 100 folders, each with 999 files of a few bytes.
void make_many_entries_zip(const fs::path& path) {
  archive* zip = archive_write_new();
  if (archive_write_set_format_zip(zip) != ARCHIVE_OK || archive_write_open_filename(zip, path.c_str()) != ARCHIVE_OK)
    fail("cannot write " + path.native());
  archive_entry* entry = archive_entry_new();
  char name[64];
  for (int d = 0; d < 100; ++d) {
    archive_entry_clear(entry);
    std::snprintf(name, sizeof name, "folder%03d/", d);
    archive_entry_set_pathname(entry, name);
    archive_entry_set_filetype(entry, AE_IFDIR);
    archive_entry_set_perm(entry, 0755);
    if (archive_write_header(zip, entry) != ARCHIVE_OK) fail(archive_error_string(zip));
    for (int f = 0; f < 999; ++f) {
      archive_entry_clear(entry);
      std::snprintf(name, sizeof name, "folder%03d/file%04d.txt", d, f);
      const std::string text = std::to_string(d * 1000 + f);
      archive_entry_set_pathname(entry, name);
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
      if (archive_write_header(zip, entry) != ARCHIVE_OK ||
          archive_write_data(zip, text.data(), text.size()) != static_cast<la_ssize_t>(text.size()))
        fail(archive_error_string(zip));
    }
  }
  archive_entry_free(entry);
  if (archive_write_close(zip) != ARCHIVE_OK) fail(archive_error_string(zip));
  archive_write_free(zip);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path root = vemo::bench::make_folder("/tmp/files-bench-extract-XXXXXX");
  std::printf("preparing the mixed tree and its archives...\n");
  vemo::bench::make_mixed_tree(root / "tree");
  const fs::path tar_gz = root / "tree.tar.gz";
  const fs::path zip = root / "tree.zip";
  const fs::path many = root / "many.zip";
  run("bsdtar", {"-czf", tar_gz.native(), "-C", root.native(), "tree"});
  run("bsdtar", {"--format", "zip", "-cf", zip.native(), "-C", root.native(), "tree"});
  fs::remove_all(root / "tree");
  make_many_entries_zip(many);
  const fs::path work = root / "work";
  fs::create_directory(work);
  ::sync();

  // One of each first, so that every timed run finds the archives in the page cache.
  time_bsdtar_extract(tar_gz, work);
  time_extract(zip, work);
  time_bsdtar_list(many);
  const auto [bsdtar_tgz, extract_tgz] = race_extract(tar_gz, work, 7);
  const auto [bsdtar_zip, extract_zip] = race_extract(zip, work, 7);
  const auto [bsdtar_list, list] = race_list(many, 11);
  std::printf("tar.gz (%.0f MB): bsdtar -xf %.0f ms, extract_archive %.0f ms\n", fs::file_size(tar_gz) / 1e6,
              bsdtar_tgz * 1e3, extract_tgz * 1e3);
  std::printf("zip (%.0f MB): bsdtar -xf %.0f ms, extract_archive %.0f ms\n", fs::file_size(zip) / 1e6,
              bsdtar_zip * 1e3, extract_zip * 1e3);
  std::printf("100 000 entries: bsdtar -tf %.1f ms, list_archive_folder of the top %.1f ms\n", bsdtar_list * 1e3,
              list * 1e3);
  fs::remove_all(root);
  return vemo::bench::print_budgets({
      {"extract tar.gz of the mixed tree: time / bsdtar -xf time", extract_tgz / bsdtar_tgz, 1.0, "x"},
      {"extract zip of the mixed tree: time / bsdtar -xf time", extract_zip / bsdtar_zip, 1.0, "x"},
      {"list the top of a zip of 100 000 entries: time / bsdtar -tf time", list / bsdtar_list, 1.2, "x"},
  });
}
