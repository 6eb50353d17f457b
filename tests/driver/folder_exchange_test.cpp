// Another user exchanging folders while the victim converts: two sibling
// folders in a folder of the machine that others may write (not sticky) are
// swapped in a loop (renameat2 RENAME_EXCHANGE), above the viewer and above
// the root. Whatever the timing, no program but a checked one may run as the
// victim and no file of the victim's may change. Also the group rule end to
// end: group write is trusted only in the owner's private group.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

constexpr uid_t kVictim = 61011;
constexpr uid_t kOther = 61012;
constexpr auto kLoopTime = std::chrono::seconds(2);

void Own(const fs::path& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

void BecomeUser(uid_t uid) {
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(98);
}

// A program that appends `word` to `marks`, as whoever runs it.
void PlantMarker(const fs::path& at, const std::string& word, const fs::path& marks) {
  WriteFile(at, "#!/bin/sh\necho " + word + " >> '" + marks.string() + "'\n");
  Own(at, 0, 0755);
}

// Exchanges `a` and `b` as the other user, in a child of its own, for as
// long as it lives; it counts its exchanges where the test reads them.
class Exchanger {
 public:
  Exchanger(const fs::path& a, const fs::path& b)
      : count_(static_cast<long*>(mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    pid_ = fork();
    if (pid_ == 0) {
      BecomeUser(kOther);
      for (;;)
        if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
          __atomic_add_fetch(count_, 1, __ATOMIC_RELAXED);
    }
  }
  ~Exchanger() {
    Stop();
    munmap(count_, sizeof(long));
  }
  Exchanger(const Exchanger&) = delete;
  Exchanger& operator=(const Exchanger&) = delete;

  // Ends the loop; the number of exchanges it made.
  long Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return __atomic_load_n(count_, __ATOMIC_RELAXED);
  }

 private:
  long* count_;
  pid_t pid_ = -1;
};

struct Tally {
  int runs = 0;
  int unexpected = 0;  // runs whose status or message was not the refusal
  std::string example;
};

// Converts as the victim again and again for the loop's time.
Tally ConvertRepeatedly(const ScratchRoot& scratch, const fs::path& input, const fs::path& root, int status,
                        const std::string& err) {
  Tally tally;
  const auto end = std::chrono::steady_clock::now() + kLoopTime;
  while (std::chrono::steady_clock::now() < end) {
    const RunResult run = RunConverter({input.string()}, scratch, [&] {
      setenv("MESHVANE_BEOS_ROOT", root.c_str(), 1);
      unsetenv("TMPDIR");
      unsetenv("DISPLAY");
      BecomeUser(kVictim);
    });
    ++tally.runs;
    if (run.status != status || run.err != err) {
      ++tally.unexpected;
      tally.example = std::to_string(run.status) + ": " + run.err;
    }
  }
  return tally;
}

bool CanActAsTwoUsers() { return geteuid() == 0; }

// A folder of the machine that everyone may write, as /var/tmp would be
// without its sticky bit.
fs::path MachineFolder(const ScratchRoot& scratch) {
  const fs::path machine = scratch.Path() / "machine";
  fs::create_directory(machine);
  Own(machine, 0, 0777);
  return machine;
}

TEST(FolderExchange, AboveTheViewerNoForeignProgramRuns) {
  if (!CanActAsTwoUsers()) GTEST_SKIP() << "needs root to act as two other users";
  ScratchRoot scratch("exchange-viewer");
  Own(scratch.Path(), 0, 0755);
  Own(scratch.Etc(), kVictim, 0755);
  const fs::path marks = scratch.Path() / "marks";
  fs::create_directory(marks);
  Own(marks, kVictim, 0755);
  const fs::path ran = marks / "ran";
  // The victim's viewer lies under the machine's folder, root's own.
  const fs::path machine = MachineFolder(scratch);
  fs::create_directory(machine / "good");
  Own(machine / "good", 0, 0755);
  PlantMarker(machine / "good/GLTeapot", "good", ran);
  fs::create_symlink(machine / "good/GLTeapot", scratch.Apps() / "GLTeapot");
  // The other user's folder beside it points at another of root's programs.
  PlantMarker(scratch.Path() / "foreign", "foreign", ran);
  fs::create_directory(machine / "theirs");
  fs::create_symlink(scratch.Path() / "foreign", machine / "theirs/GLTeapot");
  Own(machine / "theirs", kOther, 0755);
  Own(machine / "theirs/GLTeapot", kOther, 0);
  const fs::path input = scratch.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  Own(input, 0, 0644);

  Exchanger exchanger(machine / "good", machine / "theirs");
  const Tally tally = ConvertRepeatedly(scratch, input, scratch.Path(), 0,
                                        "\tthe viewer was not started: the folder " + machine.string() +
                                            ": others may write it and it is not sticky\n");
  const long exchanges = exchanger.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // any viewer started has written by now
  std::cout << tally.runs << " runs against " << exchanges << " exchanges above the viewer\n";
  EXPECT_GT(tally.runs, 0);
  EXPECT_GT(exchanges, 0);
  EXPECT_EQ(tally.unexpected, 0) << tally.example;
  const std::string marked = ReadFile(ran);
  EXPECT_EQ(marked.find("foreign"), std::string::npos) << marked;
}

TEST(FolderExchange, AboveTheRootNoFileOfTheVictimsChanges) {
  if (!CanActAsTwoUsers()) GTEST_SKIP() << "needs root to act as two other users";
  ScratchRoot scratch("exchange-root");
  Own(scratch.Path(), 0, 0755);
  const fs::path precious = scratch.Path() / "precious.txt";
  WriteFile(precious, "the victim's own file\n");
  Own(precious, kVictim, 0644);
  const fs::path machine = MachineFolder(scratch);
  // The victim's root, and the other user's of the same shape whose data
  // file is their link to the victim's file.
  for (const auto& [name, owner] : {std::pair{"mine", kVictim}, std::pair{"theirs", kOther}}) {
    fs::create_directories(machine / name / "boot/beos/etc");
    fs::create_directories(machine / name / "boot/beos/apps");
    for (const char* folder : {"", "/boot", "/boot/beos", "/boot/beos/etc", "/boot/beos/apps"})
      Own(machine.string() + "/" + name + folder, owner, 0755);
  }
  const fs::path planted = machine / "theirs/boot/beos/etc/teapot.data";
  fs::create_symlink(precious, planted);
  Own(planted, kOther, 0);
  const fs::path input = scratch.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  Own(input, 0, 0644);
  struct stat before {};
  ASSERT_EQ(stat(precious.c_str(), &before), 0);

  Exchanger exchanger(machine / "mine", machine / "theirs");
  const Tally tally = ConvertRepeatedly(scratch, input, machine / "mine", 3,
                                        "\aERROR: Unable to create output file.\n\tcannot trust the folder " +
                                            machine.string() + ": others may write it and it is not sticky\n");
  const long exchanges = exchanger.Stop();
  std::cout << tally.runs << " runs against " << exchanges << " exchanges above the root\n";
  EXPECT_GT(tally.runs, 0);
  EXPECT_GT(exchanges, 0);
  EXPECT_EQ(tally.unexpected, 0) << tally.example;
  struct stat after {};
  ASSERT_EQ(stat(precious.c_str(), &after), 0);
  EXPECT_EQ(ReadFile(precious), "the victim's own file\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Group write in a group that another user of the passwd database has as
// primary group (nobody's, here) is refused, for a root folder and for the
// viewer; in a group no one else belongs to it is the owner's choice.
TEST(FolderExchange, GroupWriteIsTrustedOnlyInAPrivateGroup) {
  if (!CanActAsTwoUsers()) GTEST_SKIP() << "needs root to act as another user";
  const struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) GTEST_SKIP() << "no user nobody to share a group with";
  const gid_t shared = nobody->pw_gid;
  const gid_t unshared = kVictim;  // no user's primary group, no member listed
  struct Case {
    const char* name;
    const char* folder;  // under the root; or the viewer
    gid_t group;
    int status;
    std::string err;  // ROOT stands for the scratch root
  } cases[] = {
      {"boot of a shared group", "boot", shared, 3,
       "\aERROR: Unable to create output file.\n\tcannot trust the folder ROOT/boot: its group may write it and has "
       "other members\n"},
      {"boot of a private group", "boot", unshared, 0, ""},
      {"a viewer of a shared group", "boot/beos/apps/GLTeapot", shared, 0,
       "\tthe viewer was not started: ROOT/boot/beos/apps/GLTeapot: its group may write it and has other members\n"},
      {"a viewer of a private group", "boot/beos/apps/GLTeapot", unshared, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot scratch("group");
    Own(scratch.Path(), 0, 0755);
    Own(scratch.Etc(), kVictim, 0755);
    const fs::path ran = scratch.Etc() / "ran";
    PlantMarker(scratch.Apps() / "GLTeapot", "viewer", ran);
    ASSERT_EQ(lchown((scratch.Path() / c.folder).c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod((scratch.Path() / c.folder).c_str(), 0775), 0);
    const fs::path input = scratch.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    Own(input, 0, 0644);
    const RunResult run = RunConverter({input.string()}, scratch, [] {
      unsetenv("DISPLAY");
      BecomeUser(kVictim);
    });
    std::string err = c.err;
    for (size_t at; (at = err.find("ROOT")) != std::string::npos;) err.replace(at, 4, scratch.Path().string());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, err);
    const bool started = c.status == 0 && c.err.empty();
    for (int i = 0; i < 500 && started && !fs::exists(ran); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fs::exists(ran), started);
  }
}

}  // namespace
