// What a run checked is what it uses. The converter is stopped right after
// a check (by the fault injector's "stop"), the checked thing is replaced
// under its name, and the converter goes on: the data goes to the etc that
// was walked, and the viewer that starts is the very file that was checked.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"

namespace {

using namespace testing_support;

// The converter on `input` in `root`, stopped at the `n`-th call of
// `function`; -1 when it did not stop there.
pid_t StopConverterAt(const ScratchRoot& root, const fs::path& input, const std::string& function, int n) {
  const pid_t pid = StartConverter({input.string()}, root.Path(), root.Path() / "out", root.Path() / "err",
                                   WithInjector(root, {function, n, "stop"}, root.Path() / "stopped.log",
                                                [] { unsetenv("DISPLAY"); }));
  int status = 0;
  if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
  return pid;
}

// The number of the first call of `function` on `path` in a run like the
// next one.
int CallOn(const ScratchRoot& root, const fs::path& input, const std::string& function, const fs::path& path) {
  const fs::path log = root.Path() / "calls.log";
  if (RunConverter({input.string()}, root, WithInjector(root, {}, log, [] { unsetenv("DISPLAY"); })).status != 0)
    return 0;
  for (const LoggedCall& call : ReadCallLog(log))
    if (call.function == function && call.path == path.string()) return call.call;
  return 0;
}

TEST(HeldRoot, AnEtcReplacedAfterTheWalkIsNotWritten) {
  ScratchRoot root("held-etc");
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  WriteFile(root.DataFile(), "previous\n");
  // apps is the walk's last folder: stopped there, the run has checked etc
  // and not yet used it.
  const int look = CallOn(root, input, "open", root.Apps());
  ASSERT_GT(look, 0);
  const pid_t pid = StopConverterAt(root, input, "open", look);
  ASSERT_GT(pid, 0);
  const fs::path walked = root.Path() / "boot/beos/etc.walked";
  fs::rename(root.Etc(), walked);
  fs::create_directory(root.Etc());
  WriteFile(root.DataFile(), "another etc's\n");
  kill(pid, SIGCONT);
  EXPECT_EQ(WaitStatus(pid), 0) << ReadFile(root.Path() / "err");
  EXPECT_EQ(ReadFile(walked / "teapot.data"), fixtures::kOneTriangleData);
  EXPECT_EQ(ReadFile(root.DataFile()), "another etc's\n");
}

void PlantMarker(const fs::path& at, const std::string& word, const fs::path& marks, mode_t mode) {
  WriteFile(at, "#!/bin/sh\necho " + word + " >> '" + marks.string() + "'\n");
  ASSERT_EQ(chmod(at.c_str(), mode), 0);
}

TEST(HeldRoot, AViewerNameChangedAfterTheCheckStartsTheCheckedFile) {
  ScratchRoot root("as-checked");
  const fs::path viewer = root.Apps() / "GLTeapot";
  const fs::path marks = root.Path() / "marks";
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());

  // The converter's look at the open viewer, in a run like the next (over a
  // data file).
  WriteFile(root.DataFile(), "previous\n");
  PlantMarker(viewer, "checked", marks, 0755);
  const int look = CallOn(root, input, "fstat", viewer);
  ASSERT_GT(look, 0);
  for (int i = 0; i < 500 && !fs::exists(marks); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fs::remove(marks);

  const pid_t pid = StopConverterAt(root, input, "fstat", look);
  ASSERT_GT(pid, 0);
  // A file anyone may write, which the check refuses, takes the name.
  const fs::path aside = root.Apps() / "replacement";
  PlantMarker(aside, "unchecked", marks, 0777);
  ASSERT_EQ(rename(aside.c_str(), viewer.c_str()), 0);
  kill(pid, SIGCONT);
  EXPECT_EQ(WaitStatus(pid), 0) << ReadFile(root.Path() / "err");
  EXPECT_EQ(ReadFile(root.Path() / "err"), "");
  for (int i = 0; i < 500 && !fs::exists(marks); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReadFile(marks), "checked\n");
}

}  // namespace
