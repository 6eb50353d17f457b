// The per-user root's viewer entry, as an installed program keeps it: a
// program copied into a prefix laid out as an installation (bin/meshvane and
// its viewer where the installation puts it) is run with a scratch HOME.
// A link there is the program's own and follows the installation that runs;
// anything else is the user's and stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "tests/support/descendants.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// An installation in `prefix`: the program, and a viewer that marks in
// `apps` (the per-user root's) that it ran and which one it is.
fs::path Install(const fs::path& prefix, const fs::path& apps) {
  fs::create_directories(prefix / "bin");
  fs::copy_file(MESHVANE_EXE, prefix / "bin/meshvane");
  const fs::path viewer = (prefix / "bin" / MESHVANE_INSTALLED_VIEWER).lexically_normal();
  fs::create_directories(viewer.parent_path());
  WriteFile(viewer, "#!/bin/sh\necho '" + viewer.string() + "' > '" + (apps / "viewer-ran").string() + "'\n");
  fs::permissions(viewer, fs::perms::owner_all);
  return viewer;
}

// Runs the installed program on `input` as a user whose home is `home`.
int RunAsUser(const fs::path& program, const fs::path& home, const fs::path& input, const fs::path& scratch) {
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("MESHVANE_BEOS_ROOT");
    unsetenv("XDG_DATA_HOME");
    unsetenv("DISPLAY");
    setenv("HOME", home.c_str(), 1);
    const int out = open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execl(program.c_str(), program.c_str(), input.c_str(), nullptr);
    _exit(127);
  }
  return WaitStatus(pid);
}

TEST(ViewerLink, OurLinkFollowsTheInstallationThatRunsAndTheUsersOwnViewerStays) {
  AdoptOrphans();
  ScratchRoot scratch("viewer-link");
  const fs::path input = scratch.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  const fs::path home = scratch.Path() / "home";
  const fs::path apps = home / ".local/share/meshvane/beos-root/boot/beos/apps";
  const fs::path viewer = Install(scratch.Path() / "new-prefix", apps);
  const fs::path elsewhere = Install(scratch.Path() / "other-prefix", apps);
  const fs::path entry = apps / "GLTeapot";

  struct Case {
    const char* name;
    std::function<void()> before;  // what the entry is before the run
    fs::path target;               // where the entry points after it ("": not a link)
  } cases[] = {
      {"none yet", nullptr, viewer},
      {"ours, to an installation that is gone", [&] { fs::create_symlink("/gone/libexec/meshvane/GLTeapot", entry); },
       viewer},
      {"ours, to another installation", [&] { fs::create_symlink(elsewhere, entry); }, viewer},
      {"ours, relative and dangling", [&] { fs::create_symlink("GLTeapot.old", entry); }, viewer},
      {"the user's own viewer",
       [&] {
         WriteFile(entry, "#!/bin/sh\necho own > '" + (apps / "viewer-ran").string() + "'\n");
         fs::permissions(entry, fs::perms::owner_all);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home);
    if (c.before) {
      fs::create_directories(apps);
      c.before();
    }
    EXPECT_EQ(RunAsUser(scratch.Path() / "new-prefix/bin/meshvane", home, input, scratch.Path()), 0)
        << ReadFile(scratch.Path() / "out");
    EXPECT_EQ(ReadFile(apps.parent_path() / "etc/teapot.data"), fixtures::kOneTriangleData);
    EXPECT_EQ(ReapLeftProcesses(), 1);  // the viewer, which has ended
    if (c.target.empty()) {
      EXPECT_FALSE(fs::is_symlink(entry));
      EXPECT_EQ(ReadFile(apps / "viewer-ran"), "own\n");
    } else {
      ASSERT_TRUE(fs::is_symlink(entry));
      EXPECT_EQ(fs::read_symlink(entry), c.target);
      EXPECT_EQ(ReadFile(apps / "viewer-ran"), c.target.string() + "\n");
    }
    // Nothing but the entry and the viewer's mark: no link left aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 2);
  }
}

}  // namespace
