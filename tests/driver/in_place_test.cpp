// The rewrite in place: a failure part-way puts the previous content back
// and says so, a signal waits for the copy to end, and an extended attribute
// that a new file could not get is kept by rewriting the old file instead.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/mounts.h"

namespace {

using namespace testing_support;

const std::string kCloseLine = "\aERROR: Unable to close output file\n";

// A previous file long enough that a partial copy would show.
std::string PreviousModel() {
  std::string text = "3\n";
  while (text.size() < (600 << 10)) text += "previous model, kept by every failed run\n";
  return text;
}

struct InPlaceRoot {
  InPlaceRoot() {
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), PreviousModel());
    fs::create_hard_link(root.DataFile(), root.Path() / "other name");
    input = root.Path() / "input.3ds";
    WriteFile(input, TwoBufferInput());
  }
  RunResult Run(const FaultSpec& fault) {
    return RunConverter({input.string()}, root, WithInjector(root, fault, root.Path() / "calls.log"));
  }
  ScratchRoot root{"inplace"};
  fs::path input;
};

// The calls on the data file of a clean run.
std::vector<LoggedCall> CallsOnTheDataFile(const std::string& function) {
  InPlaceRoot clean;
  EXPECT_EQ(clean.Run({}).status, 0);
  std::vector<LoggedCall> calls;
  for (const LoggedCall& call : ReadCallLog(clean.root.Path() / "calls.log"))
    if (call.function == function && call.path == clean.root.DataFile().string()) calls.push_back(call);
  return calls;
}

TEST(InPlace, AFailurePartWayPutsThePreviousContentBack) {
  const std::vector<LoggedCall> writes = CallsOnTheDataFile("pwrite");
  ASSERT_GT(writes.size(), 10u);  // the copy, then the restore's share is not in a clean run
  const auto only = [](const std::string& function) {
    const std::vector<LoggedCall> calls = CallsOnTheDataFile(function);
    EXPECT_EQ(calls.size(), 1u) << function;
    return calls.empty() ? 0 : calls.front().call;
  };
  struct Case {
    FaultSpec fault;
    std::string line;  // the second line of standard error; DATA is the data file
  };
  const std::string restored = "DATA (the previous content was restored): ";
  const Case cases[] = {
      {{"fallocate", only("fallocate"), std::to_string(ENOSPC)},
       "\tcannot make room for the new data in DATA: No space left on device"},
      {{"pwrite", writes[0].call, std::to_string(EIO)}, "\tcannot copy the new data into " + restored + strerror(EIO)},
      {{"pwrite", writes[1].call, std::to_string(ENOSPC)},
       "\tcannot copy the new data into " + restored + strerror(ENOSPC)},
      {{"pwrite", writes[writes.size() / 2].call, std::to_string(EIO)},
       "\tcannot copy the new data into " + restored + strerror(EIO)},
      {{"pwrite", writes.back().call, std::to_string(EIO)},
       "\tcannot copy the new data into " + restored + strerror(EIO)},
      {{"ftruncate", only("ftruncate"), std::to_string(EIO)}, "\tcannot trim the data file " + restored + strerror(EIO)},
      {{"fsync", only("fsync"), std::to_string(EIO)}, "\tcannot sync the data file " + restored + strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.function + " " + std::to_string(c.fault.call));
    InPlaceRoot run;
    const RunResult result = run.Run(c.fault);
    EXPECT_EQ(result.status, 3);
    std::string line = c.line;
    line.replace(line.find("DATA"), 4, run.root.DataFile().string());
    EXPECT_EQ(result.err, kCloseLine + line + "\n");
    // Compared as a whole: a diff of 600 KiB would take minutes to print.
    EXPECT_TRUE(ReadFile(run.root.DataFile()) == PreviousModel()) << "the data file is not the previous one";
    EXPECT_TRUE(ReadFile(run.root.Path() / "other name") == PreviousModel()) << "its other name is not either";
    EXPECT_TRUE(run.root.StrayFiles().empty());
    EXPECT_TRUE(fs::is_empty(run.root.Path() / "tmp"));
  }
}

// The numbers of a clean run's writes into the data file (pwrite calls),
// and what it wrote.
std::vector<int> WritesIntoTheDataFile(std::string* data = nullptr) {
  InPlaceRoot clean;
  EXPECT_EQ(clean.Run({}).status, 0);
  if (data != nullptr) *data = ReadFile(clean.root.DataFile());
  std::vector<int> writes;
  for (const LoggedCall& call : ReadCallLog(clean.root.Path() / "calls.log"))
    if (call.function == "pwrite" && call.path == clean.root.DataFile().string()) writes.push_back(call.call);
  return writes;
}

// True once `pid` has stopped itself; false when it ended or 60 s passed
// (it is then killed, so no run outlives its test).
bool Stopped(pid_t pid) {
  for (int waited = 0; waited < 60000; ++waited) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (got == pid) return WIFSTOPPED(status);
    if (got < 0) return false;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// Stopped at a write into the data file, sent a catchable signal and let go:
// the signal waits for the copy (or its undoing) to end, so the data file is
// wholly new or wholly old; the run then dies of it, and leaves nothing.
TEST(InPlace, ACatchableSignalDuringTheCopyWaitsForItsEnd) {
  std::string newData;
  const std::vector<int> writes = WritesIntoTheDataFile(&newData);
  ASSERT_GT(writes.size(), 20u);
  const std::string atTwentieth = "pwrite:" + std::to_string(writes[19]) + ":stop";
  // The 6th write fails; the restore's 3rd write is the 6th after it.
  const std::string inTheRestore = "pwrite:" + std::to_string(writes[5]) + ":5,pwrite:" +
                                   std::to_string(writes[5] + 3) + ":stop";
  struct Case {
    int signal;
    bool unnamed;
    const std::string& fault;
    bool ends_new;
  };
  std::vector<Case> cases;
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    for (bool unnamed : {true, false}) cases.push_back({signal, unnamed, atTwentieth, true});
  cases.push_back({SIGTERM, true, inTheRestore, false});
  cases.push_back({SIGINT, false, inTheRestore, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.unnamed ? ", unnamed" : ", named") << ", "
                                    << c.fault);
    InPlaceRoot run;
    const bool unnamed = c.unnamed;
    const std::string fault = c.fault;
    const pid_t pid = StartConverter({run.input.string()}, run.root.Path(), run.root.Path() / "out",
                                     run.root.Path() / "err",
                                     WithInjector(run.root, {}, run.root.Path() / "calls.log", [unnamed, fault] {
                                       setenv("MESHVANE_FAULT", fault.c_str(), 1);
                                       if (!unnamed) setenv("MESHVANE_NO_TMPFILE", "1", 1);
                                       struct rlimit noCore = {0, 0};  // SIGQUIT would dump one
                                       setrlimit(RLIMIT_CORE, &noCore);
                                       for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(s, SIG_DFL);
                                     }));
    ASSERT_TRUE(Stopped(pid)) << ReadFile(run.root.Path() / "err");
    kill(pid, c.signal);
    kill(pid, SIGCONT);
    EXPECT_EQ(WaitStatus(pid), 128 + c.signal);
    const std::string& expected = c.ends_new ? newData : PreviousModel();
    EXPECT_TRUE(ReadFile(run.root.DataFile()) == expected)
        << "the data file is not wholly " << (c.ends_new ? "new" : "old");
    EXPECT_TRUE(ReadFile(run.root.Path() / "other name") == expected);
    EXPECT_TRUE(run.root.StrayFiles().empty());
    EXPECT_TRUE(fs::is_empty(run.root.Path() / "tmp"));
  }
}

// Signals are held for the copy only, not for the wait for another run's:
// a run waiting there still ends at once, and the other completes.
TEST(InPlace, ARunWaitingForAnotherRunsCopyMayStillBeInterrupted) {
  std::string newData;
  const std::vector<int> writes = WritesIntoTheDataFile(&newData);
  ASSERT_FALSE(writes.empty());
  InPlaceRoot run;
  const auto start = [&run](const std::string& name, const FaultSpec& fault) {
    return StartConverter({run.input.string()}, run.root.Path(), run.root.Path() / (name + ".out"),
                          run.root.Path() / (name + ".err"),
                          WithInjector(run.root, fault, run.root.Path() / (name + ".log")));
  };
  const pid_t copying = start("copying", {"pwrite", writes[0], "stop"});
  ASSERT_TRUE(Stopped(copying));
  const pid_t waiting = start("waiting", {});
  // Its lock on the data file is logged just before it is asked for.
  const auto locking = [&run] {
    for (const LoggedCall& call : ReadCallLog(run.root.Path() / "waiting.log"))
      if (call.function == "flock" && call.path == run.root.DataFile().string()) return true;
    return false;
  };
  for (int waited = 0; waited < 60000 && !locking(); ++waited) usleep(1000);
  EXPECT_TRUE(locking());
  kill(waiting, SIGTERM);
  EXPECT_EQ(WaitStatus(waiting, 10), 128 + SIGTERM);
  kill(copying, SIGCONT);
  EXPECT_EQ(WaitStatus(copying), 0) << ReadFile(run.root.Path() / "copying.err");
  EXPECT_TRUE(ReadFile(run.root.DataFile()) == newData) << "the data file is not wholly new";
  EXPECT_TRUE(ReadFile(run.root.Path() / "other name") == newData);
  EXPECT_TRUE(run.root.StrayFiles().empty());
  EXPECT_TRUE(fs::is_empty(run.root.Path() / "tmp"));
}

// The modes of the files `pid` holds open under `dir`, named or not.
std::vector<mode_t> ModesHeldUnder(pid_t pid, const fs::path& dir) {
  std::vector<mode_t> modes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds)) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    struct stat info {};
    if (!error && target.string().rfind(dir.string() + "/", 0) == 0 && stat(entry.path().c_str(), &info) == 0 &&
        S_ISREG(info.st_mode))
      modes.push_back(info.st_mode & 07777);
  }
  return modes;
}

// The new data staged in $TMPDIR, and the previous content kept there, are
// this user's alone, whatever the data file's mode and the umask.
TEST(InPlace, WhatIsKeptInTmpdirOnlyThisUserMayRead) {
  const std::vector<int> writes = WritesIntoTheDataFile();
  ASSERT_FALSE(writes.empty());
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    InPlaceRoot run;
    ASSERT_EQ(chmod(run.root.DataFile().c_str(), 0664), 0);
    const auto setUp = [unnamed] {
      umask(002);
      if (!unnamed) setenv("MESHVANE_NO_TMPFILE", "1", 1);
    };
    const pid_t pid =
        StartConverter({run.input.string()}, run.root.Path(), run.root.Path() / "out", run.root.Path() / "err",
                       WithInjector(run.root, {"pwrite", writes[0], "stop"}, run.root.Path() / "calls.log", setUp));
    ASSERT_TRUE(Stopped(pid)) << ReadFile(run.root.Path() / "err");
    const std::vector<mode_t> modes = ModesHeldUnder(pid, run.root.Path() / "tmp");
    kill(pid, SIGCONT);
    EXPECT_EQ(WaitStatus(pid), 0);
    EXPECT_EQ(modes, std::vector<mode_t>(2, 0600)) << "the staged data and the previous content";
    EXPECT_EQ(fs::status(run.root.DataFile()).permissions(), fs::perms(0664));
  }
}

// A $TMPDIR that another user may change, or one below a folder another
// user may change, is refused before the walk, by name; a shared sticky one
// (as /tmp is) is used.
TEST(InPlace, AnUntrustedTmpdirIsRefused) {
  struct Case {
    const char* changed;  // the folder given `mode` and `owner`: "tmp" or "shared"
    mode_t mode;
    uid_t owner;  // 0: the user running the test
    std::string reason;
  } cases[] = {{"tmp", 0777, 0, "others may write it and it is not sticky"},
               {"tmp", 01777, 0, ""},
               {"tmp", 0755, 65534, "it belongs to another user"},
               {"shared", 0777, 0, "others may write it and it is not sticky"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.changed << " " << std::oct << c.mode << " " << std::dec << c.owner);
    if (c.owner != 0 && geteuid() != 0) continue;  // only root gives a folder away
    InPlaceRoot run;
    const fs::path tmp = run.root.Path() / "shared/tmp";
    fs::create_directories(tmp);
    const fs::path changed = std::string(c.changed) == "tmp" ? tmp : tmp.parent_path();
    ASSERT_EQ(chmod(changed.c_str(), c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(chown(changed.c_str(), c.owner, c.owner), 0);
    }
    const RunResult result = RunConverter({run.input.string()}, run.root,
                                          WithInjector(run.root, {}, run.root.Path() / "calls.log", [tmp] {
                                            setenv("TMPDIR", tmp.c_str(), 1);
                                          }));
    EXPECT_TRUE(ReadFile(run.root.DataFile()) == (c.reason.empty() ? ReadFile(run.root.Path() / "other name")
                                                                     : PreviousModel()));
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_TRUE(run.root.StrayFiles().empty());
    if (c.reason.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_FALSE(ReadFile(run.root.DataFile()) == PreviousModel());
      continue;
    }
    EXPECT_EQ(result.status, 3);
    const std::string shown =
        changed == tmp ? "$TMPDIR (" + tmp.string() + ")" : changed.string() + " (on the way to $TMPDIR)";
    EXPECT_EQ(result.err,
              "\aERROR: Unable to create output file.\n\tcannot trust the folder " + shown + ": " + c.reason + "\n");
  }
}

// A full $TMPDIR (a small tmpfs) is told as such, not as the data file's
// fault; the data file stays as it was.
TEST(InPlace, AFullTmpdirIsNamed) {
  InPlaceRoot run;
  if (!EnterPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
  const fs::path tmp = run.root.Path() / "tmp";
  ASSERT_EQ(mount("none", tmp.c_str(), "tmpfs", 0, "size=256k"), 0) << strerror(errno);
  const RunResult result = run.Run({});
  EXPECT_EQ(result.status, 3);
  // Full, or at the free space every file system keeps (either names it).
  const std::string line = kCloseLine + "\tcannot stage the new data in $TMPDIR (" + tmp.string() + "): ";
  EXPECT_EQ(result.err.substr(0, line.size()), line);
  EXPECT_EQ(result.err.find(run.root.DataFile().string()), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
  EXPECT_TRUE(ReadFile(run.root.DataFile()) == PreviousModel());
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_TRUE(run.root.StrayFiles().empty());
  umount(tmp.c_str());
}

// A file system of 16 MiB of its own (ext4 on a loop device) at ROOT/boot,
// holding the previous data file and a second name of it; skips when it
// cannot be had.
struct Ext4Root {
  Ext4Root() {
    fs::create_directories(tmp);
    WriteFile(input, TwoBufferInput());
    if (!EnterPrivateMountNamespace()) {
      why = "no private mount namespace here";
    } else if (!MakeExt4(root.Path() / "ext4.img", 16)) {
      why = "no mkfs.ext4 here";
    } else {
      why = MountImage(root.Path() / "ext4.img", boot, "ext4");
    }
    if (!why.empty()) return;
    fs::create_directories(root.Etc());
    fs::create_directories(root.Apps());
    WriteFile(root.DataFile(), PreviousModel());
    fs::create_hard_link(root.DataFile(), boot / "other name");
  }
  ~Ext4Root() {
    if (why.empty()) umount(boot.c_str());
  }
  ScratchRoot root{"ext4"};
  fs::path boot = root.Path() / "boot", tmp = root.Path() / "tmp", input = root.Path() / "input.3ds";
  std::string why;
};

// The free blocks of the file system that holds `path`.
uint64_t FreeBlocks(const fs::path& path) {
  struct statvfs info {};
  EXPECT_EQ(statvfs(path.c_str(), &info), 0);
  return info.f_bfree;
}

// Room reserved for the new data is given back whenever the copy does not
// happen: on ext4 a reservation that runs out of room keeps what it got (a
// 24 MB data file had held 44.6 MB), and one that got it all stayed when a
// later step failed. The data file and the file system end as they were.
TEST(InPlace, AFailedCopyGivesBackTheRoomItReserved) {
  std::string newData;
  const std::vector<int> writes = WritesIntoTheDataFile(&newData);
  ASSERT_FALSE(writes.empty());
  struct Case {
    const char* name;
    bool tight;        // room for only half of what the new data needs
    FaultSpec fault;   // else
    std::string line;  // DATA is the data file, TMPDIR $TMPDIR
  } cases[] = {
      {"the reservation runs out of room", true, {},
       "make room for the new data in DATA: " + std::string(strerror(ENOSPC))},
      // The kept copy's last write comes just before the first into the data file.
      {"the previous content cannot be kept", false, {"pwrite", writes[0] - 1, std::to_string(EIO)},
       "keep the previous content of DATA in TMPDIR: " + std::string(strerror(EIO))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ext4Root ext4;
    if (!ext4.why.empty()) GTEST_SKIP() << ext4.why;
    if (c.tight) {
      struct statvfs info {};
      ASSERT_EQ(statvfs(ext4.boot.c_str(), &info), 0);
      const uint64_t free = uint64_t(info.f_bavail) * info.f_frsize;
      const uint64_t needed = newData.size() - PreviousModel().size();
      ASSERT_GT(free, needed);
      const int filler = open((ext4.boot / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(filler, 0);
      ASSERT_EQ(fallocate(filler, 0, 0, off_t(free - needed / 2)), 0) << strerror(errno);
      close(filler);
    }
    const uint64_t freeBefore = FreeBlocks(ext4.boot);
    struct stat before {};
    ASSERT_EQ(stat(ext4.root.DataFile().c_str(), &before), 0);
    const RunResult run = RunConverter({ext4.input.string()}, ext4.root,
                                       WithInjector(ext4.root, c.fault, ext4.root.Path() / "calls.log"));
    EXPECT_EQ(run.status, 3);
    std::string line = c.line;
    line.replace(line.find("DATA"), 4, ext4.root.DataFile().string());
    if (line.find("TMPDIR") != std::string::npos)
      line.replace(line.find("TMPDIR"), 6, "$TMPDIR (" + ext4.tmp.string() + ")");
    EXPECT_EQ(run.err, kCloseLine + "\tcannot " + line + "\n");
    EXPECT_TRUE(ReadFile(ext4.root.DataFile()) == PreviousModel()) << "the data file is not the previous one";
    EXPECT_TRUE(ReadFile(ext4.boot / "other name") == PreviousModel());
    struct stat after {};
    ASSERT_EQ(stat(ext4.root.DataFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "the data file's blocks";
    EXPECT_EQ(FreeBlocks(ext4.boot), freeBefore) << "the file system's free blocks";
    EXPECT_TRUE(fs::is_empty(ext4.tmp));
    EXPECT_TRUE(ext4.root.StrayFiles().empty());
  }
}

// Another process cutting the data file short while its previous content is
// read aside: a read that finds nothing is the end of the file, not
// progress, so the run fails at once and says why, and the next run finds
// the data file unlocked.
TEST(InPlace, ADataFileCutShortWhileItIsKeptFailsTheRun) {
  const std::vector<LoggedCall> reads = CallsOnTheDataFile("pread");
  ASSERT_GE(reads.size(), 2u);
  for (const LoggedCall& read : {reads.front(), reads[reads.size() / 2]}) {
    SCOPED_TRACE("pread " + std::to_string(read.call));
    InPlaceRoot run;
    const fs::path out = run.root.Path() / "out", err = run.root.Path() / "err";
    const pid_t pid = StartConverter({run.input.string()}, run.root.Path(), out, err,
                                     WithInjector(run.root, {"pread", read.call, "shrink"}, run.root.Path() / "log"));
    EXPECT_EQ(WaitStatus(pid, 30), 3) << "a copy that takes a read of nothing as progress never ends";
    EXPECT_EQ(ReadFile(err), kCloseLine + "\tcannot read the previous content of " + run.root.DataFile().string() +
                                 ": " + strerror(EIO) + "\n");
    EXPECT_TRUE(run.root.StrayFiles().empty());
    EXPECT_TRUE(fs::is_empty(run.root.Path() / "tmp"));
    const RunResult next = run.Run({});
    EXPECT_EQ(next.status, 0) << next.err;
  }
}

// A new file that cannot be given an extended attribute would drop it: the
// old file is rewritten in place instead, and keeps it.
TEST(InPlace, AnAttributeANewFileCannotGetIsKeptByTheRewrite) {
  for (const char* failing : {"fsetxattr", "fgetxattr", "flistxattr"}) {
    SCOPED_TRACE(failing);
    ScratchRoot root("xattr");
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), PreviousModel());
    const char value[] = "kept";
    if (setxattr(root.DataFile().c_str(), "user.meshvane", value, sizeof value - 1, 0) != 0) {
      GTEST_SKIP() << "no user extended attributes here: " << strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(stat(root.DataFile().c_str(), &before), 0);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const RunResult run =
        RunConverter({input.string()}, root, WithInjector(root, {failing, 1, std::to_string(EIO)}, root.Path() / "log"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    char got[16] = {};
    EXPECT_EQ(getxattr(root.DataFile().c_str(), "user.meshvane", got, sizeof got), ssize_t(sizeof value - 1));
    EXPECT_STREQ(got, value);
    struct stat after {};
    ASSERT_EQ(stat(root.DataFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // rewritten, not replaced
    EXPECT_TRUE(root.StrayFiles().empty());
  }
}

}  // namespace
