/*
 * Helpers shared by the benchmarks: a private temporary folder, empty and filled files, a child
 * program that must exit 0, the calling thread's CPU time, argument setup for Google Benchmark, a
 * median, and a generated tree of notes and binaries. Every failure prints a message and exits the
 * process with status 2, so callers never check results. make_mixed_tree seeds its generator with
 * a fixed value, so every run writes the same bytes.
 */
#include "bench_files.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace vemo::bench {

// mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is copied into a
// writable string first.
std::filesystem::path make_folder(const char* pattern) {
  std::string path = pattern;
  if (::mkdtemp(path.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return path;
}

void create_file(const std::filesystem::path& path) {
  // O_EXCL makes an already existing file an error instead of reusing it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  ::close(fd);
}

void run(const char* program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  // If exec fails the child exits with 127, which the parent's status check below reports as a
  // failure.
  if (child == 0) {
    ::execvp(program, argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", program);
    std::exit(2);
  }
}

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void initialize_interleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Static so the pointer stays valid after this call returns; it is inserted right after argv[0],
  // the program name.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(path.c_str());
    std::exit(2);
  }
  ::close(fd);
}

}  // namespace

void make_mixed_tree(const std::filesystem::path& root) {
  std::mt19937_64 random(7);
  std::vector<std::string> words(5000);
  for (std::string& word : words) {
    // Word lengths run from 2 to 9 letters.
    const int length = 2 + static_cast<int>(random() % 8);
    for (int i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + random() % 26));
  }
  std::filesystem::create_directory(root);
  for (int d = 0; d < 100; ++d) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "dir%03d", d);
    // Each of the 100 folders holds one subfolder, named by d % 7, with 100 notes: 10 000 text
    // files in all.
    const auto dir = root / folder / ("sub" + std::to_string(d % 7));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < 100; ++f) {
      // The loop stops once the text reaches `wanted`, so a note is at least 500 bytes and
      // overshoots by at most one word.
      const std::size_t wanted = 500 + random() % 14500;
      std::string text;
      while (text.size() < wanted) {
        if (!text.empty()) text.push_back(' ');
        text += words[random() % words.size()];
      }
      char name[32];
      std::snprintf(name, sizeof name, "note%03d.txt", f);
      write_file(dir / name, text);
    }
  }
  std::filesystem::create_directory(root / "bin");
  for (int i = 0; i < 4; ++i) {
    std::string blob;
    blob.reserve(40u << 20);
    // Each of 40 chunks is 512 KiB of random bytes followed by 2048 × 256 = 512 KiB of a repeating
    // pattern, so a blob is 40 MiB, half of it incompressible.
    for (int k = 0; k < 40; ++k) {
      for (int j = 0; j < (512 << 10) / 8; ++j) {
        const std::uint64_t r = random();
        blob.append(reinterpret_cast<const char*>(&r), 8);
      }
      for (int rep = 0; rep < 2048; ++rep)
        for (int j = 0; j < 256; ++j) blob.push_back(static_cast<char>((j * 7 + k) % 251));
    }
    write_file(root / "bin" / ("blob" + std::to_string(i) + ".bin"), blob);
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // For an even count the middle two are averaged: {1, 2, 3, 4} gives 2.5; an empty vector gives
  // -1.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace vemo::bench
