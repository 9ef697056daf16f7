#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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
using test::names_in;
using test::read_text;
using testing::Place;
using testing::TestDir;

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
    if (payload == Payload::Complete) ASSERT_TRUE(copy_tree(src / "tree", staging / "payload"));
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

}  // namespace
}  // namespace vemo::fileops
