#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using namespace test;

constexpr std::chrono::seconds at_once{0};  // the owners in these tests are known to be dead

// The tree every case moves or copies; `complete` tells a whole copy from a partial one.
void make_tree(const fs::path& at, int files = 3) {
  fs::create_directories(at / "sub");
  for (int i = 0; i < files; ++i)
    std::ofstream(at / (i % 2 ? "sub" : "") / ("f" + std::to_string(i))) << std::string(4096, char('a' + i % 26));
}

bool complete(const fs::path& at, int files = 3) {
  std::error_code error;
  if (!fs::is_directory(at, error)) return false;
  std::size_t seen = 0;
  for (auto it = fs::recursive_directory_iterator(at, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file()) ++seen;
  if (error || seen != static_cast<std::size_t>(files)) return false;
  for (int i = 0; i < files; ++i)
    if (read_text(at / (i % 2 ? "sub" : "") / ("f" + std::to_string(i))) != std::string(4096, char('a' + i % 26)))
      return false;
  return true;
}

enum class Outcome { AtSource, AtDestination, AtBoth, Untouched };

// A move or copy of src/tree into dst, stopped at a chosen point by hand-made leftovers.
struct Crash {
  TestDir src;
  TestDir dst{Place::Shm};
  fs::path staging = dst / ".vemo-transfer-0b7c3e8e-1111-4222-8333-444455556666";
  fs::path quarantine = src / ".vemo-transfer-source-9d1e2f30-aaaa-4bbb-8ccc-ddddeeeeffff";
  fs::path quarantine_record = quarantine.native() + ".intent";

  Crash() { make_tree(src / "tree"); }

  TransferRecord record(TransferMode mode, RecordPhase phase) const {
    TransferRecord r;
    r.mode = mode;
    r.phase = phase;
    r.owner = RecordOwner::current();
    r.source = src / "tree";
    r.destination = dst.path();
    r.name = "tree";
    r.staging = staging;
    if (mode == TransferMode::Move) r.quarantine = quarantine;
    return r;
  }
  static void write(const fs::path& path, const TransferRecord& r) {
    std::ofstream(path) << encode_record(r);
    ::chmod(path.c_str(), 0600);
  }
  enum class Payload { None, Partial, Complete };
  void stage(TransferMode mode, RecordPhase phase, Payload payload) {
    ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0);
    write(staging / "intent", record(mode, phase));
    if (payload == Payload::Complete) {
      ASSERT_TRUE(copy_tree(src / "tree", staging / "payload"));
    }
    if (payload == Payload::Partial) make_tree(staging / "payload", 1);
  }
  void set_aside(RecordPhase phase) {
    write(quarantine_record, record(TransferMode::Move, phase));
    fs::rename(src / "tree", quarantine);
  }
  void publish_payload() { fs::rename(staging / "payload", dst / "tree"); }
  void delete_part_of_quarantine() { fs::remove(quarantine / "f0"); }

  void check(Outcome outcome, const std::string& label) {
    SCOPED_TRACE(label);
    if (outcome == Outcome::Untouched) return;
    const bool at_source = complete(src / "tree");
    const bool at_destination = complete(dst / "tree");
    EXPECT_EQ(at_source, outcome == Outcome::AtSource || outcome == Outcome::AtBoth);
    EXPECT_EQ(at_destination, outcome == Outcome::AtDestination || outcome == Outcome::AtBoth);
    // Nothing else is left on either side: no staging, no quarantine, no record, no partial copy.
    EXPECT_EQ(names_in(src.path()), at_source ? std::vector<std::string>{"tree"} : std::vector<std::string>{});
    EXPECT_EQ(names_in(dst.path()), at_destination ? std::vector<std::string>{"tree"} : std::vector<std::string>{});
  }
};

TEST(TransferRecovery, EveryCrashPointEndsWithTheItemCompleteAtExactlyOnePlace) {
  using Payload = Crash::Payload;
  using M = TransferMode;
  using P = RecordPhase;
  struct Case {
    const char* label;
    std::function<void(Crash&)> crash;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {"copy still copying", [](Crash& c) { c.stage(M::Copy, P::Copying, Payload::Partial); }, Outcome::AtSource},
      {"copy complete, not published", [](Crash& c) { c.stage(M::Copy, P::Copied, Payload::Complete); },
       Outcome::AtBoth},
      {"move still copying", [](Crash& c) { c.stage(M::Move, P::Copying, Payload::Partial); }, Outcome::AtSource},
      {"move copied, original not yet set aside",
       [](Crash& c) { c.stage(M::Move, P::Copied, Payload::Complete); }, Outcome::AtSource},
      {"move copied, original set aside",
       [](Crash& c) {
         c.stage(M::Move, P::Copied, Payload::Complete);
         c.set_aside(P::SetAside);
       },
       Outcome::AtDestination},
      {"move published, original partly deleted",
       [](Crash& c) {
         c.stage(M::Move, P::Copied, Payload::Complete);
         c.set_aside(P::Retiring);
         c.publish_payload();
         c.delete_part_of_quarantine();
       },
       Outcome::AtDestination},
      {"staging lost, original set aside",
       [](Crash& c) { c.set_aside(P::SetAside); }, Outcome::AtSource},
      {"staging gone, published, original partly deleted",
       [](Crash& c) {
         ASSERT_TRUE(copy_tree(c.src / "tree", c.dst / "tree"));
         c.set_aside(P::Retiring);
         c.delete_part_of_quarantine();
       },
       Outcome::AtDestination},
      {"staging without a record", [](Crash& c) { ASSERT_EQ(::mkdir(c.staging.c_str(), 0700), 0); },
       Outcome::AtSource},
  };
  for (const Case& one : cases) {
    for (const bool source_side_first : {true, false}) {
      Crash crash;
      one.crash(crash);
      const fs::path first = source_side_first ? crash.src.path() : crash.dst.path();
      const fs::path second = source_side_first ? crash.dst.path() : crash.src.path();
      recover_transfers(first, at_once);
      recover_transfers(second, at_once);
      crash.check(one.outcome, std::string(one.label) + (source_side_first ? ", source side first" : ""));
    }
  }
}

TEST(TransferRecovery, LeavesRunningTransfersAndOtherUsersThingsAlone) {
  {
    Crash crash;  // the owner still holds its record
    crash.stage(TransferMode::Move, RecordPhase::Copied, Crash::Payload::Complete);
    crash.set_aside(RecordPhase::SetAside);
    const int held = ::open((crash.staging / "intent").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(recover_transfers(crash.dst.path(), at_once), 0u);
    EXPECT_EQ(recover_transfers(crash.src.path(), at_once), 0u);
    EXPECT_TRUE(fs::exists(crash.staging / "payload"));
    EXPECT_TRUE(complete(crash.quarantine));
    ::close(held);
    recover_transfers(crash.src.path(), at_once);  // the owner is gone now
    crash.check(Outcome::AtDestination, "after the owner ended");
  }
  {
    Crash crash;  // a staging folder others may enter is not one of ours
    crash.stage(TransferMode::Copy, RecordPhase::Copying, Crash::Payload::Partial);
    ::chmod(crash.staging.c_str(), 0755);
    EXPECT_EQ(recover_transfers(crash.dst.path(), at_once), 0u);
    EXPECT_TRUE(fs::exists(crash.staging / "payload"));
  }
  {
    Crash crash;  // a record others could have written
    crash.stage(TransferMode::Move, RecordPhase::Copied, Crash::Payload::Complete);
    crash.set_aside(RecordPhase::Retiring);
    ::chmod(crash.quarantine_record.c_str(), 0644);
    ::chmod((crash.staging / "intent").c_str(), 0644);
    EXPECT_EQ(recover_transfers(crash.src.path(), at_once), 0u);
    EXPECT_EQ(recover_transfers(crash.dst.path(), at_once), 0u);
    EXPECT_TRUE(complete(crash.quarantine));
  }
}

TEST(TransferRecord, BatchRecordRoundTripsIgnoresALineCutShortAndRefusesWhatIsNotOne) {
  BatchRecord record;
  record.owner = RecordOwner::current();
  record.destination = "/mnt/usb/odd dir";
  record.staging = "/mnt/usb/odd dir/.vemo-transfer-x";
  record.copied = {{"payload-0", "odd name\n%\xff", std::nullopt}, {"payload-17", "tree", 0555}};
  const std::string text = encode_batch_record(record);
  EXPECT_EQ(decode_batch_record(text).value(), record);
  // Lines appended one by one read the same as the whole record written at once.
  BatchRecord started = record;
  started.copied.clear();
  std::string appended = encode_batch_record(started);
  for (const StagedCopy& copy : record.copied) appended += encode_staged_copy(copy);
  EXPECT_EQ(appended, text);
  EXPECT_EQ(decode_batch_record(text + "copied=payload-18 next").value(), record);  // cut short: says nothing
  // One item's record is not a batch's, nor the other way round.
  EXPECT_FALSE(decode_record(text));

  const std::vector<std::string> broken = {
      "",
      text.substr(0, text.find("staging=")),     // cut short before the folder was named
      text + "copied=payload-3 a\ncopied=x\n",  // a line without a name
      text + "copied=other-3 a\n",               // not a payload name
      text + "copied=payload- a\n",
      text + "copied=payload-3 ..\n",
      text + "copied=payload-3 a%2Fb\n",         // a name with a slash
      text + "copied=payload-3 a 999999\n",      // not a permission mode
      text + "owner=" + std::to_string(::geteuid()) + " 1 1 x\n",  // repeated field
      text + "phase=C\n",                        // unknown field
      std::string(text).replace(text.find("destination=/"), 13, "destination=r"),  // relative
  };
  for (const auto& bad : broken) EXPECT_FALSE(decode_batch_record(bad)) << bad;
}

TEST(TransferRecord, RoundTripsAndRefusesWhatIsNotOne) {
  TransferRecord record;
  record.mode = TransferMode::Move;
  record.phase = RecordPhase::Copied;
  record.owner = RecordOwner::current();
  record.source = "/home/u/odd name\n%\xff";
  record.destination = "/mnt/usb";
  record.name = "odd name\n%\xff";
  record.staging = "/mnt/usb/.vemo-transfer-x";
  record.quarantine = "/home/u/.vemo-transfer-source-y";
  record.folder_mode = 0555;
  const std::string text = encode_record(record);
  EXPECT_EQ(decode_record(text).value(), record);
  EXPECT_TRUE(record.owner.is_running());
  const std::vector<std::string> broken = {
      "",
      text.substr(0, text.size() / 2),                          // cut short
      text + "extra=1\n",                                       // unknown field
      text + "name=again\n",                                    // repeated field
      std::string(text).replace(text.find("phase=C"), 7, "phase=Z"),
      std::string(text).replace(text.find("source=/"), 8, "source=r"),  // relative
  };
  for (const auto& bad : broken) EXPECT_FALSE(decode_record(bad)) << bad;
}

// A copy or move run in a child that is killed at a random moment, then finished from both
// sides as the next listing of each folder would.
TEST(TransferRecovery, KilledAtRandomMomentsEveryItemEndsCompleteAtExactlyOnePlace) {
  constexpr int files = 120;
  std::mt19937 random(std::random_device{}());
  for (const auto mode : {TransferMode::Move, TransferMode::Copy}) {
    // How long one uninterrupted run takes, to spread the kills over all of it.
    std::chrono::microseconds span{};
    {
      TestDir src;
      TestDir dst(Place::Shm);
      make_tree(src / "tree", files);
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(transfer(src / "tree", dst.path(), mode));
      span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    for (int round = 0; round < 60; ++round) {
      TestDir src;
      TestDir dst(Place::Shm);
      make_tree(src / "tree", files);
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, span.count() * 12 / 10 + 200)(random));
      const pid_t child = ::fork();
      if (child == 0) {
        (void)transfer(src / "tree", dst.path(), mode);
        ::_exit(0);
      }
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);

      const bool source_side_first = random() % 2 == 0;
      recover_transfers(source_side_first ? src.path() : dst.path(), at_once);
      recover_transfers(source_side_first ? dst.path() : src.path(), at_once);

      SCOPED_TRACE((mode == TransferMode::Move ? "move" : "copy") + std::string(" killed after ") +
                   std::to_string(delay.count()) + " µs of " + std::to_string(span.count()));
      const bool at_source = complete(src / "tree", files);
      const bool at_destination = complete(dst / "tree", files);
      if (mode == TransferMode::Move) EXPECT_NE(at_source, at_destination);
      else EXPECT_TRUE(at_source);
      EXPECT_EQ(names_in(src.path()), at_source ? std::vector<std::string>{"tree"} : std::vector<std::string>{});
      EXPECT_EQ(names_in(dst.path()), at_destination ? std::vector<std::string>{"tree"} : std::vector<std::string>{});
      if (HasFailure()) return;
    }
  }
}

// A batch of copies from src into dst stopped by a crash, its staging folder made by hand.
struct BatchCrash {
  TestDir src{testing::file("a", "A"), testing::file("b", "B"), testing::file("c", "C"), testing::folder("tree"),
              testing::file("tree/x", "X")};
  TestDir dst{testing::file("b", "the user's own b")};
  fs::path staging = dst / ".vemo-transfer-5f6e7d8c-2222-4333-8444-555566667777";
  int owner_lock = -1;  // held as a running owner holds its record

  ~BatchCrash() {
    if (owner_lock >= 0) ::close(owner_lock);
  }

  BatchRecord record() const {
    BatchRecord r;
    r.owner = RecordOwner::current();
    r.destination = dst.path();
    r.staging = staging;
    return r;
  }
  void write(const std::string& text) const {
    std::ofstream(staging / "intent") << text;
    ::chmod((staging / "intent").c_str(), 0600);
  }
  void stage(const std::string& item, const std::string& payload) const {
    ASSERT_TRUE(copy_tree(src / item, staging / payload));
  }
};

TEST(TransferRecovery, BatchStagingPublishesTheCopiesItsRecordNamesAndRemovesTheRest) {
  BatchCrash crash;
  ASSERT_EQ(::mkdir(crash.staging.c_str(), 0700), 0);
  BatchRecord record = crash.record();
  record.copied = {{"payload-0", "a", std::nullopt},   // published before the crash
                   {"payload-1", "b", std::nullopt},   // complete; its name taken in the meantime
                   {"payload-2", "tree", 0555}};       // a complete folder, its mode still deferred
  ASSERT_TRUE(copy_tree(crash.src / "a", crash.dst / "a"));
  crash.stage("b", "payload-1");
  crash.stage("tree", "payload-2");
  crash.stage("c", "payload-3");  // complete, but the line naming it was cut short
  make_tree(crash.staging / "payload-4", 1);  // partial, never named
  crash.write(encode_batch_record(record) + "copied=payload-3 c");

  EXPECT_EQ(recover_transfers(crash.dst.path(), at_once), 1u);
  EXPECT_EQ(names_in(crash.dst.path()), (std::vector<std::string>{"a", "b", "b 2", "tree"}));
  EXPECT_EQ(read_text(crash.dst / "a"), "A");
  EXPECT_EQ(read_text(crash.dst / "b"), "the user's own b");
  EXPECT_EQ(read_text(crash.dst / "b 2"), "B");
  EXPECT_EQ(read_text(crash.dst / "tree" / "x"), "X");
  struct stat st {};
  ASSERT_EQ(::lstat((crash.dst / "tree").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  EXPECT_EQ(recover_transfers(crash.dst.path(), at_once), 0u);  // nothing left to do
}

TEST(TransferRecovery, BatchStagingThatIsNotAnOrphanOrSaysNothing) {
  struct Case {
    const char* what;
    std::function<void(BatchCrash&)> prepare;
    bool removed;  // otherwise left exactly as it was
  };
  const auto named = [](BatchCrash& c) {
    BatchRecord record = c.record();
    record.copied = {{"payload-0", "a", std::nullopt}};
    c.stage("a", "payload-0");
    c.write(encode_batch_record(record));
  };
  const std::vector<Case> cases = {
      {"a record that says nothing",
       [](BatchCrash& c) {
         c.stage("a", "payload-0");
         c.write("vemo-transfer-batch 1\nowner=");
       },
       true},
      {"its owner still runs",
       [&](BatchCrash& c) {
         named(c);
         c.owner_lock = ::open((c.staging / "intent").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(c.owner_lock, LOCK_EX), 0);
       },
       false},
      {"a folder others may enter", [&](BatchCrash& c) {
         named(c);
         ::chmod(c.staging.c_str(), 0755);
       },
       false},
      {"a record naming another destination", [&](BatchCrash& c) {
         BatchRecord record = c.record();
         record.destination = c.src.path();
         record.copied = {{"payload-0", "a", std::nullopt}};
         c.stage("a", "payload-0");
         c.write(encode_batch_record(record));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchCrash crash;
    ASSERT_EQ(::mkdir(crash.staging.c_str(), 0700), 0);
    c.prepare(crash);
    const auto before = names_in(crash.staging);
    recover_transfers(crash.dst.path(), at_once);
    EXPECT_FALSE(fs::exists(crash.dst / "a"));  // nothing published
    if (c.removed) EXPECT_EQ(names_in(crash.dst.path()), std::vector<std::string>{"b"});
    else EXPECT_EQ(names_in(crash.staging), before);
    ::chmod(crash.staging.c_str(), 0700);
  }
}

// The items of a batch: small files "f<n>" holding text of their own, a file of a few chunks
// when asked for, and the tree of make_tree.
struct BatchItems {
  static std::string content(const std::string& name) {
    return name == "big" ? std::string((std::size_t{5} << 19) + 3, 'g') : "content of " + name;
  }
  static std::vector<fs::path> fill(const fs::path& src, int files, bool big = false) {
    std::vector<fs::path> sources;
    for (int i = 0; i < files; ++i) sources.push_back(src / ("f" + std::to_string(i)));
    if (big) sources.push_back(src / "big");
    for (const fs::path& source : sources) std::ofstream(source) << content(source.filename());
    make_tree(src / "tree");
    sources.push_back(src / "tree");
    return sources;
  }
  // What recovery left: only the items themselves under their own names, each complete; a
  // copy's sources untouched, a moved item at exactly one of the two places.
  static void expect_each_once(const fs::path& src, const fs::path& dst, const std::vector<std::string>& source_names,
                               TransferMode mode) {
    const auto whole = [](const fs::path& folder, const std::string& name) {
      return name == "tree" ? complete(folder / name) : read_text(folder / name) == content(name);
    };
    const std::vector<std::string> at_source = names_in(src), at_destination = names_in(dst);
    for (const auto& name : at_source) EXPECT_TRUE(whole(src, name)) << name;
    for (const auto& name : at_destination) {
      EXPECT_TRUE(std::binary_search(source_names.begin(), source_names.end(), name)) << name;
      EXPECT_TRUE(whole(dst, name)) << name;
    }
    if (mode == TransferMode::Copy) {
      EXPECT_EQ(at_source, source_names);
    } else {
      std::vector<std::string> both;
      std::merge(at_source.begin(), at_source.end(), at_destination.begin(), at_destination.end(),
                 std::back_inserter(both));
      EXPECT_EQ(both, source_names);
    }
  }
};

struct BatchRoute {
  const char* what;
  TransferMode mode;
  Place to;
};
const std::vector<BatchRoute> batch_routes = {{"copy", TransferMode::Copy, Place::Tmp},
                                              {"copy to another file system", TransferMode::Copy, Place::Shm},
                                              {"move to another file system", TransferMode::Move, Place::Shm},
                                              {"move by rename", TransferMode::Move, Place::Tmp}};

// Runs `run` in a child, which may die on the way; then finishes from both sides as the next
// listing of each folder would. Whether the child ran to its end.
bool crash_and_recover(const std::function<void()>& run, const fs::path& src, const fs::path& dst,
                       bool source_side_first) {
  const pid_t child = ::fork();
  if (child == 0) {
    run();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  recover_transfers(source_side_first ? src : dst, at_once);
  recover_transfers(source_side_first ? dst : src, at_once);
  return WIFEXITED(status);
}

// A crash right after each step a batch reports, one step further in each round, until the
// batch runs to its end: every announced entry, every chunk of bytes and every finished item.
TEST(TransferRecovery, BatchCrashedAfterAnyStepItReportsEndsWithEachItemCompleteOnce) {
  for (const BatchRoute& route : batch_routes) {
    SCOPED_TRACE(route.what);
    for (int step = 1;; ++step) {
      SCOPED_TRACE("crashed after step " + std::to_string(step));
      TestDir src;
      TestDir dst(route.to);
      const auto sources = BatchItems::fill(src.path(), 3, true);
      const auto source_names = names_in(src.path());
      const bool finished = crash_and_recover(
          [&] {
            int steps = 0;
            TransferProgress progress([&] {
              if (++steps == step) ::raise(SIGKILL);
            });
            (void)transfer_many(sources, dst.path(), route.mode, &progress);
          },
          src.path(), dst.path(), step % 2 == 0);
      BatchItems::expect_each_once(src.path(), dst.path(), source_names, route.mode);
      if (HasFailure() || finished) break;
      ASSERT_LT(step, 1000);
    }
  }
}

// A batch killed at a random moment, of more items than one staging folder takes, so that
// kills also land between the reported steps and where one staging folder gives way to the next.
TEST(TransferRecovery, BatchKilledAtRandomMomentsEndsWithEachItemCompleteOnce) {
  std::mt19937 random(std::random_device{}());
  for (const BatchRoute& route : batch_routes) {
    SCOPED_TRACE(route.what);
    // Moves across file systems take each item's own staging folder: fewer of them will do.
    const int files = route.mode == TransferMode::Move && route.to == Place::Shm ? 100 : 1100;
    std::chrono::microseconds span{};
    {
      TestDir src;
      TestDir dst(route.to);
      const auto sources = BatchItems::fill(src.path(), files);
      const auto start = std::chrono::steady_clock::now();
      for (const auto& outcome : transfer_many(sources, dst.path(), route.mode)) ASSERT_TRUE(outcome.result);
      span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    for (int round = 0; round < 12; ++round) {
      TestDir src;
      TestDir dst(route.to);
      const auto sources = BatchItems::fill(src.path(), files);
      const auto source_names = names_in(src.path());
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, span.count() * 12 / 10 + 200)(random));
      SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " µs of " + std::to_string(span.count()));
      crash_and_recover(
          [&] {
            std::thread killer([&] {
              std::this_thread::sleep_for(delay);
              ::raise(SIGKILL);
            });
            (void)transfer_many(sources, dst.path(), route.mode);
            killer.join();
          },
          src.path(), dst.path(), random() % 2 == 0);
      BatchItems::expect_each_once(src.path(), dst.path(), source_names, route.mode);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vemo::fileops
