// Listing a folder against the bare system calls it cannot avoid.
//
//   listing/100k   list_directory + hidden filter + sort by name, versus readdir + lstat with
//                  the same lower-casing and stable sort, over one folder of 100 000 empty files.
//   records/10k    list_location inside a workspace root, versus lstat + llistxattr + the
//                  lgetxattr calls for the attributes present, over 10 000 files with three of
//                  the seven collaboration attributes each.
//   memory         bytes held per listed entry outside workspaces.

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/collab_attributes.hpp"
#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vemo::model;

constexpr int many_files = 100'000;
constexpr int record_files = 10'000;

using vemo::bench::create_file;
using vemo::bench::make_folder;

std::string availability_record(int i) {
  char record_id[40];
  std::snprintf(record_id, sizeof record_id, "0d6f2a3e-8c1b-4f7a-9e2d-%012d", i);
  return std::string(R"({"schema_version":1,"record_id":")") + record_id +
         R"(","residency":{"state":"resident","bytes":)" + std::to_string(1000 + i) +
         R"(},"transfer":{"phase":"idle","error_truncated":false},"policy":"automatic",)"
         R"("replicas":{"state":"known","reachable":2,"durable":2},)"
         R"("freshness":{"metadata_observed_at_ms":1765540000000,"local_verified_at_ms":1765540000000}})";
}

struct Folders {
  fs::path plain;      // 100 000 empty files, a few of them hidden
  fs::path workspace;  // the workspace root
  fs::path records;    // 10 000 files with three attributes each, inside the root

  Folders() {
    plain = make_folder("/tmp/files-bench-XXXXXX");
    char name[32];
    for (int i = 0; i < many_files; ++i) {
      std::snprintf(name, sizeof name, i % 100 == 0 ? ".hidden-%06d" : "File-%06d.txt", i);
      create_file(plain / name);
    }
    // tmpfs keeps large attribute sets; ext4 /tmp holds about 4 KiB per file.
    workspace = make_folder("/dev/shm/files-bench-XXXXXX");
    records = workspace / "records";
    fs::create_directory(records);
    const std::string hash(32, '\x5a'), id(16, '\x11');
    for (int i = 0; i < record_files; ++i) {
      std::snprintf(name, sizeof name, "doc-%05d.txt", i);
      const fs::path path = records / name;
      create_file(path);
      // Every synchronised file carries its state and record id; the third attribute
      // alternates between the content hash and an availability record of its own.
      ::lsetxattr(path.c_str(), "user.vemo.sync", "local", 5, 0);
      ::lsetxattr(path.c_str(), "user.vemo.record-id", id.data(), id.size(), 0);
      if (i % 2 == 0) {
        ::lsetxattr(path.c_str(), "user.vemo.content-hash", hash.data(), hash.size(), 0);
      } else {
        const std::string availability = availability_record(i);
        ::lsetxattr(path.c_str(), "user.vemo.availability", availability.data(), availability.size(), 0);
      }
    }
    ::setenv("VEMO_WORKSPACE_ROOTS", workspace.c_str(), 1);
  }
  ~Folders() {
    std::error_code error;
    fs::remove_all(plain, error);
    fs::remove_all(workspace, error);
  }
};

Folders* folders = nullptr;

void BM_ListingSortedByName(benchmark::State& state) {
  for (auto _ : state) {
    auto entries = list_directory(folders->plain, ReadProjections::No);
    remove_hidden_entries(*entries);
    sort_entries(SortKey::Name, SortDirection::Ascending, *entries);
    benchmark::DoNotOptimize(entries->data());
  }
}

// What any listing must do at least: read the names, one lstat each, lower-case and sort.
void BM_BareReaddirLstatSort(benchmark::State& state) {
  struct Bare {
    std::string name;
    std::string lowered;
    struct stat st;
  };
  for (auto _ : state) {
    DIR* dir = ::opendir(folders->plain.c_str());
    std::vector<Bare> items;
    while (const dirent* d = ::readdir(dir)) {
      if (d->d_name[0] == '.') continue;  // ".", ".." and hidden names
      Bare& b = items.emplace_back();
      ::fstatat(::dirfd(dir), d->d_name, &b.st, AT_SYMLINK_NOFOLLOW);
      b.name = d->d_name;
      b.lowered = fold_lower(b.name);
    }
    ::closedir(dir);
    std::stable_sort(items.begin(), items.end(), [](const Bare& a, const Bare& b) {
      const bool da = S_ISDIR(a.st.st_mode), db = S_ISDIR(b.st.st_mode);
      if (da != db) return da;
      return a.lowered < b.lowered;
    });
    benchmark::DoNotOptimize(items.data());
  }
}

void BM_ListLocationWithRecords(benchmark::State& state) {
  for (auto _ : state) {
    auto entries = list_location(folders->records);
    benchmark::DoNotOptimize(entries->data());
  }
}

// The first listing of the folder: every record is parsed.
void BM_ListLocationFirstTime(benchmark::State& state) {
  for (auto _ : state) {
    forget_parsed_records();
    auto entries = list_location(folders->records);
    benchmark::DoNotOptimize(entries->data());
  }
}

void BM_BareLstatListxattrGetxattr(benchmark::State& state) {
  struct Bare {
    std::string path;
    struct stat st;
    std::vector<std::string> values;
  };
  for (auto _ : state) {
    DIR* dir = ::opendir(folders->records.c_str());
    std::vector<Bare> items;
    char names[1024];
    char value[2049];
    while (const dirent* d = ::readdir(dir)) {
      if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
      Bare& b = items.emplace_back();
      b.path = folders->records.native() + "/" + d->d_name;
      ::lstat(b.path.c_str(), &b.st);
      const ssize_t n = ::llistxattr(b.path.c_str(), names, sizeof names);
      for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
        const ssize_t v = ::lgetxattr(b.path.c_str(), names + i, value, sizeof value);
        if (v >= 0) b.values.emplace_back(value, static_cast<std::size_t>(v));
      }
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(items.data());
  }
}

BENCHMARK(BM_ListingSortedByName)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(false);
BENCHMARK(BM_BareReaddirLstatSort)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_ListLocationWithRecords)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_ListLocationFirstTime)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_BareLstatListxattrGetxattr)->Unit(benchmark::kMillisecond)->Repetitions(7);

double bytes_per_entry() {
  // Arena and mmap'd blocks both: a large array is mapped, not taken from the arena.
  const auto in_use = [] {
    const auto m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  ::malloc_trim(0);
  const auto before = in_use();
  auto entries = list_directory(folders->plain, ReadProjections::No);
  const auto after = in_use();
  return static_cast<double>(after - before) / static_cast<double>(entries->size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("preparing %d files and %d files with records...\n", many_files, record_files);
  Folders prepared;
  folders = &prepared;
  vemo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double listing = reporter.median_ns("BM_ListingSortedByName");
  const double bare = reporter.median_ns("BM_BareReaddirLstatSort");
  const double records = reporter.median_ns("BM_ListLocationWithRecords");
  const double first_records = reporter.median_ns("BM_ListLocationFirstTime");
  const double bare_records = reporter.median_ns("BM_BareLstatListxattrGetxattr");
  std::printf("\nper entry: listing %.2f us, bare %.2f us; records %.2f us (first listing %.2f us), bare %.2f us\n",
              listing / many_files / 1e3, bare / many_files / 1e3, records / record_files / 1e3,
              first_records / record_files / 1e3, bare_records / record_files / 1e3);
  // Parsing an availability record the first time costs about as much as the system calls of
  // the whole entry (the JSON reader's own speed); shown, not budgeted.
  std::printf("first listing with every record parsed / bare: %.2fx\n", first_records / bare_records);
  return vemo::bench::print_budgets({
      {"listing 100k + hidden filter + name sort / bare readdir+lstat+sort", listing / bare, 1.3, "x"},
      {"list_location 10k with records (re-read) / bare lstat+xattr calls", records / bare_records, 1.2, "x"},
      {"listing memory per entry outside workspaces (bytes)", bytes_per_entry(), 400, ""},
  });
}
