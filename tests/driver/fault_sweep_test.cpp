// Every file call the conversion makes, failed in turn: for each scenario a
// clean run lists the calls, then each call is made to fail once (EIO,
// ENOSPC; for reads and writes also EINTR and a short count), and every run
// is held to the same rules: a defined status, the first message line and a
// line saying which step failed and why, the previous data file byte for
// byte after a failure, the right data after a success, nothing left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "tests/support/convert.h"
#include "tests/support/data_file_check.h"
#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"

namespace {

using namespace testing_support;

const std::string kPrevious = "3\nprevious model, kept by every failed run\n";
const std::string kCreateLine = "\aERROR: Unable to create output file.\n";
const std::string kCloseLine = "\aERROR: Unable to close output file\n";
const std::string kIncomplete = " (it may be incomplete now): ";

enum class Previous { kNone, kFile, kHardLinked };

struct Scenario {
  const char* name;
  tds::Bytes input;
  Previous previous;
  bool unnamed;  // unnamed temporary files (else the file system lacks them)
};

// One run of the converter in its own scratch root.
struct Run {
  explicit Run(const Scenario& s) : scenario(s), root(std::make_unique<ScratchRoot>("sweep")) {
    fs::create_directories(root->Path() / "tmp");
    input = root->Path() / "input.3ds";
    WriteFile(input, s.input);
    if (s.previous != Previous::kNone) WriteFile(root->DataFile(), kPrevious);
    if (s.previous == Previous::kHardLinked) fs::create_hard_link(root->DataFile(), root->Path() / "other link");
  }
  void Start(const FaultSpec& f) {
    fault = f;
    const bool unnamed = scenario.unnamed;
    pid = StartConverter({input.string()}, root->Path(), root->Path() / "out", root->Path() / "err",
                         WithInjector(*root, fault, root->Path() / "calls.log", [unnamed] {
                           if (!unnamed) setenv("MESHVANE_NO_TMPFILE", "1", 1);
                         }));
  }
  void Finish() {
    status = WaitStatus(pid);
    out = ReadFile(root->Path() / "out");
    err = ReadFile(root->Path() / "err");
    calls = ReadCallLog(root->Path() / "calls.log");
    // Paths from the scratch root on, so runs in other roots compare.
    const std::string prefix = root->Path().string();
    for (LoggedCall& call : calls)
      if (call.path.rfind(prefix, 0) == 0) call.path = call.path.substr(prefix.size());
  }
  std::vector<std::string> Stray() const {
    std::vector<std::string> stray = root->StrayFiles();
    for (const auto& entry : fs::directory_iterator(root->Path() / "tmp")) stray.push_back(entry.path().string());
    return stray;
  }

  const Scenario& scenario;
  std::unique_ptr<ScratchRoot> root;
  fs::path input;
  FaultSpec fault;
  pid_t pid = -1;
  int status = -1;
  std::string out, err;
  std::vector<LoggedCall> calls;
};

bool IsReadOrWrite(const std::string& function) {
  return function == "pread" || function == "read" || function == "write" || function == "pwrite";
}

// Calls whose failure costs nothing: the owner, group and extended
// attributes are kept only where that is possible, and a mount test that
// cannot be made means a rename that is tried.
bool IsBestEffort(const std::string& function) {
  return function == "fchown" || function == "flistxattr" || function == "fgetxattr" || function == "fsetxattr" ||
         function == "statx";
}

size_t Position(const std::vector<LoggedCall>& calls, const std::string& function, int n) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].function == function && calls[i].call == n) return i;
  return calls.size();
}

size_t FirstOf(const std::vector<LoggedCall>& calls, const std::function<bool(const LoggedCall&)>& match) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (match(calls[i])) return i;
  return calls.size();
}

struct Tally {
  std::map<std::string, int> byFunction;
  int calls = 0;
  int cases = 0;
  int failures = 0;
};

void CheckRun(const Run& run, const std::vector<LoggedCall>& clean, const std::string& expected) {
  const FaultSpec& f = run.fault;
  SCOPED_TRACE(testing::Message() << run.scenario.name << ": " << f.function << " call " << f.call << ", "
                                  << f.kind);
  const size_t at = Position(clean, f.function, f.call);
  ASSERT_LT(at, clean.size());
  const LoggedCall& target = clean[at];
  SCOPED_TRACE(target.path);
  const fs::path data = run.root->DataFile();
  const size_t renamed = FirstOf(clean, [&](const LoggedCall& c) { return c.function == "rename"; });
  const size_t copying = FirstOf(clean, [&](const LoggedCall& c) { return c.function == "pwrite"; });
  // The data file's last sync ends the commit; the calls after it look for
  // a viewer to start, which a failure only leaves unstarted.
  size_t committed = clean.size();
  for (size_t i = 0; i < clean.size(); ++i)
    if (clean[i].function == "fsync") committed = i;
  const bool success = !std::isdigit(static_cast<unsigned char>(f.kind[0])) || std::stoi(f.kind) == EINTR ||
                       IsBestEffort(f.function) ||
                       // every close but the input's comes after its file's fsync
                       // or closes a descriptor that only reads or looks up
                       (f.function == "close" && target.path != "/input.3ds") || at > committed;
  const std::string reason = std::isdigit(static_cast<unsigned char>(f.kind[0])) ? strerror(std::stoi(f.kind)) : "";

  EXPECT_NE(run.status, kTimedOut);
  EXPECT_TRUE(run.Stray().empty()) << run.Stray().front();
  if (target.path == "/input.3ds" && !success) {
    if (f.function == "close") {
      // Read in full and committed; only the close complained.
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.out.find("\aERROR: Unable to close input file\n"), std::string::npos);
      EXPECT_EQ(ReadFile(data), expected);
      return;
    }
    EXPECT_EQ(run.status, 2);
    const std::string load = "\n\tERROR: Unable to load file " + run.input.string() + "\n\tcannot ";
    const std::string read = "\n\tERROR: Unable to read file " + run.input.string() + ": " + reason + "\n";
    EXPECT_TRUE(run.err == read || (run.err.rfind(load, 0) == 0 && run.err.find(": " + reason + "\n") != std::string::npos))
        << run.err;
  } else if (success) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(data), expected);
    if (run.scenario.previous == Previous::kHardLinked) {
      EXPECT_EQ(ReadFile(run.root->Path() / "other link"), expected);
    }
    return;
  } else {
    EXPECT_EQ(run.status, 3);
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_TRUE(lines[0] + "\n" == kCreateLine || lines[0] + "\n" == kCloseLine) << run.err;
    EXPECT_EQ(lines[1].rfind("\tcannot ", 0), 0u) << run.err;
    EXPECT_EQ(lines[1].substr(lines[1].size() - reason.size() - 2), ": " + reason) << run.err;
    if (at > renamed && renamed < clean.size()) {
      // The new file is in place; only making its name durable failed.
      EXPECT_EQ(lines[1], "\tcannot sync the directory " + run.root->Etc().string() + ": " + reason);
      EXPECT_EQ(ReadFile(data), expected);
      return;
    }
    if (run.err.find(kIncomplete) != std::string::npos) {
      // The copy in place had begun: said so, and only then.
      EXPECT_GE(at, copying);
      return;
    }
  }
  // Failed: the previous data file as it was, or still none.
  if (run.scenario.previous == Previous::kNone) {
    EXPECT_FALSE(fs::exists(data));
  } else {
    EXPECT_EQ(ReadFile(data), kPrevious);
  }
}

void Sweep(const Scenario& scenario, Tally& tally) {
  SCOPED_TRACE(scenario.name);
  const std::string expected = Convert(scenario.input).data;
  Run clean(scenario);
  clean.Start({});
  clean.Finish();
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(ReadFile(clean.root->DataFile()), expected);
  tally.calls += int(clean.calls.size());
  for (const LoggedCall& call : clean.calls) ++tally.byFunction[call.function];

  std::vector<FaultSpec> faults;
  for (const LoggedCall& call : clean.calls) {
    for (int error : {EIO, ENOSPC}) faults.push_back({call.function, call.call, std::to_string(error)});
    if (IsReadOrWrite(call.function)) {
      faults.push_back({call.function, call.call, std::to_string(EINTR)});
      faults.push_back({call.function, call.call, "short"});
    }
  }
  constexpr size_t kParallel = 8;
  for (size_t start = 0; start < faults.size(); start += kParallel) {
    std::vector<std::unique_ptr<Run>> runs;
    for (size_t i = start; i < faults.size() && i < start + kParallel; ++i) {
      runs.push_back(std::make_unique<Run>(scenario));
      runs.back()->Start(faults[i]);
    }
    for (auto& run : runs) {
      run->Finish();
      const int before = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
      CheckRun(*run, clean.calls, expected);
      ++tally.cases;
      if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before) ++tally.failures;
    }
  }
}

TEST(FaultSweep, EveryFileCallFailedInTurn) {
  const Scenario scenarios[] = {
      {"small input over a data file", fixtures::OneTriangle(), Previous::kFile, true},
      {"small input, no data file yet", fixtures::OneTriangle(), Previous::kNone, true},
      {"small input, named temporary files", fixtures::OneTriangle(), Previous::kFile, false},
      {"small input over a hard-linked data file", fixtures::OneTriangle(), Previous::kHardLinked, true},
      {"medium input over a data file", TwoBufferInput(), Previous::kFile, true},
  };
  Tally tally;
  for (const Scenario& s : scenarios) Sweep(s, tally);
  std::cout << "fault sweep: " << tally.calls << " calls swept, " << tally.cases << " cases run, " << tally.failures
            << " cases failing\n  calls by function:";
  for (const auto& [function, calls] : tally.byFunction) std::cout << " " << function << " " << calls;
  std::cout << "\n";
}

}  // namespace
