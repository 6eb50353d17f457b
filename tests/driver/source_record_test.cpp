// The data file names the input it was made from (user.meshvane.source, the
// input's path made absolute), whichever way it was committed; a failed run
// leaves the previous file's name as it was.
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

std::string SourceOf(const fs::path& file) {
  char value[4096];
  const ssize_t n = getxattr(file.c_str(), "user.meshvane.source", value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, size_t(n));
}

TEST(SourceRecord, TheDataFileNamesItsInput) {
  struct Case {
    const char* name;
    bool inPlace;   // the data file has another name: it is rewritten in place
    bool relative;  // the input named relative to the working folder (the root)
  } cases[] = {
      {"renamed in, an absolute path", false, false},
      {"renamed in, a relative path made absolute", false, true},
      {"rewritten in place", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot root("source");
    fs::create_directories(root.Path() / "tmp");
    const fs::path first = root.Path() / "first.3ds", second = root.Path() / "tent.3ds";
    WriteFile(first, fixtures::OneTriangle());
    WriteFile(second, fixtures::OneTriangle());
    ASSERT_EQ(RunConverter({first.string()}, root).status, 0);
    if (SourceOf(root.DataFile()) == "(none)") GTEST_SKIP() << "the file system keeps no extended attributes";
    ASSERT_EQ(SourceOf(root.DataFile()), first.string());
    if (c.inPlace) fs::create_hard_link(root.DataFile(), root.Path() / "other name");
    ASSERT_EQ(RunConverter({c.relative ? std::string("tent.3ds") : second.string()}, root,
                           [&] {
                             setenv("TMPDIR", (root.Path() / "tmp").c_str(), 1);
                             if (chdir(root.Path().c_str()) != 0) _exit(126);
                           })
                  .status,
              0);
    EXPECT_EQ(SourceOf(root.DataFile()), second.string());
    // A run that fails changes nothing.
    tds::Bytes broken = fixtures::OneTriangle();
    broken.push_back(0);  // longer than its Main Chunk: rejected
    WriteFile(root.Path() / "broken.3ds", broken);
    EXPECT_NE(RunConverter({(root.Path() / "broken.3ds").string()}, root).status, 0);
    EXPECT_EQ(SourceOf(root.DataFile()), second.string());
  }
}

}  // namespace
