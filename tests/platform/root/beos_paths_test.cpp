#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/root/beos_paths.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using platform::RootOrigin;

// Sets or unsets an environment variable for the rest of the test.
void SetEnv(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

// The root as a run finds it: chosen, prepared and described.
struct Prepared {
  bool ok;
  std::string problem;
  platform::Failure failure;
};
Prepared Prepare() {
  const platform::BeosRootChoice choice = platform::ChooseBeosRoot();
  platform::HeldRoot held;
  platform::Failure failure;
  const bool ok = platform::PrepareBeosRoot(choice, held, failure);
  return {ok, platform::DescribeRootProblem(choice, held), failure};
}

TEST(BeosPaths, RootFromTheEnvironment) {
  struct Case {
    const char* root;
    std::string path;
  } cases[] = {
      {"/tmp/emulated", "/tmp/emulated/boot/beos/etc/teapot.data"},
      {"/tmp/emulated//", "/tmp/emulated/boot/beos/etc/teapot.data"},
      {"/", "/boot/beos/etc/teapot.data"},
      {"relative dir", "relative dir/boot/beos/etc/teapot.data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    setenv("MESHVANE_BEOS_ROOT", c.root, 1);
    EXPECT_EQ(platform::ResolveBeosPath("/boot/beos/etc/teapot.data"), c.path);
    EXPECT_EQ(platform::ChooseBeosRoot().origin, RootOrigin::kEnvironment);
  }
}

// This test program lives outside any build root, so without the variable
// the per-user root is the one chosen.
TEST(BeosPaths, PerUserRootWithoutTheVariable) {
  struct Case {
    const char* emulated;  // MESHVANE_BEOS_ROOT
    const char* dataHome;  // XDG_DATA_HOME
    const char* home;
    std::string root;
  } cases[] = {
      {nullptr, nullptr, "/home/ann", "/home/ann/.local/share/meshvane/beos-root"},
      {"", nullptr, "/home/ann/", "/home/ann/.local/share/meshvane/beos-root"},
      {nullptr, "/data/ann/", "/home/ann", "/data/ann/meshvane/beos-root"},
      {nullptr, "", "/home/ann", "/home/ann/.local/share/meshvane/beos-root"},
      {nullptr, "relative/data", "/home/ann", "/home/ann/.local/share/meshvane/beos-root"},
      {nullptr, "/data/ann", nullptr, "/data/ann/meshvane/beos-root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    SetEnv("MESHVANE_BEOS_ROOT", c.emulated);
    SetEnv("XDG_DATA_HOME", c.dataHome);
    SetEnv("HOME", c.home);
    const platform::BeosRootChoice choice = platform::ChooseBeosRoot();
    EXPECT_EQ(choice.origin, RootOrigin::kPerUser);
    EXPECT_EQ(choice.path, c.root);
    EXPECT_EQ(platform::ResolveBeosPath("/boot/beos/apps/GLTeapot"), c.root + "/boot/beos/apps/GLTeapot");
  }
}

TEST(BeosPaths, NoRootWithoutAHome) {
  unsetenv("MESHVANE_BEOS_ROOT");
  unsetenv("XDG_DATA_HOME");
  // A relative HOME is ignored as a relative XDG_DATA_HOME is.
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SetEnv("HOME", home);
    EXPECT_EQ(platform::ChooseBeosRoot().origin, RootOrigin::kNone);
    EXPECT_FALSE(Prepare().ok);
    EXPECT_NE(Prepare().problem.find("HOME is not set or not absolute; set MESHVANE_BEOS_ROOT"), std::string::npos);
  }
}

TEST(BeosPaths, PerUserRootIsMadeOnFirstUse) {
  testing_support::ScratchRoot scratch("per-user");
  const fs::path dataHome = scratch.Path() / "data";
  const fs::path root = dataHome / "meshvane/beos-root";
  unsetenv("MESHVANE_BEOS_ROOT");
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  EXPECT_EQ(platform::DescribeBeosRoot(), root.string() + " (the per-user root)");
  EXPECT_FALSE(fs::exists(dataHome));  // naming the root made nothing

  ASSERT_TRUE(Prepare().ok);
  EXPECT_TRUE(fs::is_directory(root / "boot/beos/etc"));
  EXPECT_TRUE(fs::is_directory(root / "boot/beos/apps"));
  EXPECT_EQ(fs::status(dataHome).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(Prepare().problem, "");
  // Again, with the root in place: nothing to do, nothing changed.
  std::ofstream(root / "boot/beos/etc/teapot.data") << "kept\n";
  ASSERT_TRUE(Prepare().ok);
  EXPECT_EQ(testing_support::ReadFile(root / "boot/beos/etc/teapot.data"), "kept\n");
}

TEST(BeosPaths, PerUserRootThatCannotBeMade) {
  testing_support::ScratchRoot scratch("per-user");
  const fs::path blocker = scratch.Path() / "a-file";
  std::ofstream(blocker) << "in the way\n";
  unsetenv("MESHVANE_BEOS_ROOT");
  setenv("XDG_DATA_HOME", blocker.c_str(), 1);
  EXPECT_FALSE(Prepare().ok);
  EXPECT_EQ(Prepare().problem, "\tthe emulated BeOS root " + blocker.string() +
                                                 "/meshvane/beos-root (the per-user root) is not usable: " +
                                                 blocker.string() +
                                                 " is not a folder; set MESHVANE_BEOS_ROOT to a directory that holds "
                                                 "boot/beos/etc\n");
}

// A folder that cannot be made where nothing stands in the way (sysfs takes
// no new folder, even from root) is named as that, with the kernel's reason,
// not as missing.
TEST(BeosPaths, PerUserRootWhoseFolderCannotBeMade) {
  if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "no sysfs at /sys";
  const std::string dataHome = "/sys/meshvane-data-home";
  unsetenv("MESHVANE_BEOS_ROOT");
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  const Prepared prepared = Prepare();
  EXPECT_FALSE(prepared.ok);
  EXPECT_EQ(prepared.failure.step, "make the folder");
  EXPECT_EQ(prepared.failure.path, dataHome);
  EXPECT_NE(prepared.failure.error, 0);
  EXPECT_EQ(prepared.problem,
            "\tthe emulated BeOS root " + dataHome + "/meshvane/beos-root (the per-user root) is not usable: " +
                dataHome + " cannot be made; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n");
}

// DescribeRootProblem() for MESHVANE_BEOS_ROOT=`root`, asked by the owner
// of `root`'s tree: root gives the tree to nobody and asks as nobody, since
// root may write into any folder.
std::string ProblemAsTheOwner(const fs::path& root) {
  const bool asNobody = geteuid() == 0;
  if (asNobody) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
      EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    EXPECT_EQ(lchown(root.c_str(), 65534, 65534), 0);
  }
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
    setenv("MESHVANE_BEOS_ROOT", root.c_str(), 1);
    const std::string problem = Prepare().problem;
    _exit(write(ends[1], problem.data(), problem.size()) == ssize_t(problem.size()) ? 0 : 1);
  }
  close(ends[1]);
  const std::string problem = testing_support::ReadUntilClosed(ends[0], 30);
  close(ends[0]);
  EXPECT_EQ(testing_support::WaitStatus(child, 30), 0);
  return problem;
}

// A root named by the variable is used as it is: never made, only described.
TEST(BeosPaths, RootFromTheVariableIsNeverMade) {
  testing_support::ScratchRoot scratch("named");
  const fs::path missing = scratch.Path() / "nowhere";
  setenv("MESHVANE_BEOS_ROOT", missing.c_str(), 1);
  EXPECT_FALSE(Prepare().ok);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(Prepare().problem, "\tthe emulated BeOS root " + missing.string() +
                                                 " (from MESHVANE_BEOS_ROOT) is not usable: " + missing.string() +
                                                 " is missing; set MESHVANE_BEOS_ROOT to a directory that holds "
                                                 "boot/beos/etc\n");
  setenv("MESHVANE_BEOS_ROOT", scratch.Path().c_str(), 1);
  EXPECT_EQ(Prepare().problem, "");
  const auto unusable = [&](const std::string& why) {
    return "\tthe emulated BeOS root " + scratch.Path().string() + " (from MESHVANE_BEOS_ROOT) is not usable: " +
           why + "; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
  };
  // A folder its owner may not write into is no place for the data file.
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
  EXPECT_EQ(ProblemAsTheOwner(scratch.Path()), "");
  ASSERT_EQ(chmod(scratch.Etc().c_str(), 0500), 0);
  EXPECT_EQ(ProblemAsTheOwner(scratch.Path()),
            unusable("you may not write in " + scratch.Etc().string() + " (Permission denied)"));
  ASSERT_EQ(chmod(scratch.Etc().c_str(), 0700), 0);
  // Nor is a file in its place, for anyone.
  fs::remove_all(scratch.Etc());
  std::ofstream(scratch.Etc()) << "not a folder\n";
  EXPECT_EQ(ProblemAsTheOwner(scratch.Path()), unusable(scratch.Etc().string() + " is not a folder"));
}

}  // namespace
