// What the data path is to its users survives a run, as an in-place rewrite
// would keep it: mode, owner, links, extended attributes, and who may write
// it. Each case is set up, converted and compared with what rewriting the
// file in place gives.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/convert.h"
#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/mounts.h"
#include "tools/chunk_builder.h"

namespace {

using namespace testing_support;

// Seeded at the data path before a run. It has to differ from fixtures::kOneTriangleData, or
// comparing contents could not tell a kept file from a rewritten one.
const std::string kPrevious = "3\nprevious model, kept by every failed run\n";
// Used as plain numbers in chown, setgid and setuid, so the tests need no lookup of a user or
// group by name.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// All that standard output holds when a run is refused before the walk. It ends in two spaces and
// no newline, and RunPathCase compares the whole output, so one more character printed fails the
// case.
std::string Opening(const fs::path& input) {
  return "\nMeshvane\nby Tarrow\n\nAttempting to open 3DS binary file: " + input.string() + "  ";
}

// Uses lstat, so a symbolic link is described itself and not its target. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value; a failed lstat is recorded
// and the caller goes on.
struct stat Info(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Unlike Info, a missing path is a plain false and no test failure, so it can be asked about a
// path that may hold nothing, a link, a directory or a FIFO.
bool IsRegularFile(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 gives
// 0640, and a 01777 directory stays distinct from a 0777 one.
mode_t Mode(const fs::path& path) { return Info(path).st_mode & 07777; }

// Runs the child as nobody, with no supplementary groups.
void BecomeNobody() {
  // The groups go first, because after setuid the process no longer has the right to change them.
  // Status 98 is expected by no case, so a failed switch shows up as a wrong status rather than as
  // a run with root's rights.
  if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(98);
}

// Who runs a case: any user, root (to give files to another owner), or root
// for the setup and nobody for the run.
enum class Who { kAnyUser, kRoot, kRootThenNobody };

// The table fills this by position, so the order of the fields matters. RunPathCase calls setUp
// unconditionally, so every case must give one, even an empty lambda; check may be left out.
struct PathCase {
  const char* name;
  Who who = Who::kAnyUser;
  // Set in the child only. The setup runs under the test process's own umask, which is why setups
  // that care about a mode call chmod.
  mode_t umask = 022;
  std::function<void(const ScratchRoot&)> setUp;
  int status = 0;
  // Must contain the word DATA, which RunPathCase replaces with the real path; without it the
  // replace would throw. "replace DATA: Is a directory" is compared as "cannot replace", the path,
  // then ": Is a directory".
  std::string reason;  // for a refusal: the second line after "\tcannot "
  std::function<void(const ScratchRoot&)> check = {};
};

// Both table tests build the whole list and pick their share by `who`. The setups outlive this
// call, so the helper lambdas capture their arguments and each other by value.
std::vector<PathCase> PathCases() {
  auto previous = [](mode_t mode) {
    return [mode](const ScratchRoot& root) {
      WriteFile(root.DataFile(), kPrevious);
      // A separate chmod, since the mode a file is created with is cut by the umask. A failing
      // ASSERT leaves only this lambda; RunPathCase looks for that afterwards.
      ASSERT_EQ(chmod(root.DataFile().c_str(), mode), 0);
    };
  };
  // The previous data file with `mode` and `owner`, in a directory of `dirMode`.
  auto previousIn = [](mode_t dirMode, uid_t owner, mode_t mode) {
    return [=](const ScratchRoot& root) {
      ASSERT_EQ(chmod(root.Etc().c_str(), dirMode), 0);
      WriteFile(root.DataFile(), kPrevious);
      // Giving the file away needs root, so only cases that are not kAnyUser use this helper. The
      // chown comes before the chmod because a change of owner can clear set-id bits.
      ASSERT_EQ(chown(root.DataFile().c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
      ASSERT_EQ(chmod(root.DataFile().c_str(), mode), 0);
    };
  };
  auto data = [](const ScratchRoot& root) { return root.Path() / "data"; };
  // Each entry reads name, who, umask, setUp, status, reason, check. The first ones separate a
  // kept mode from a fresh one: under umask 077 an existing 0644 file stays 0644, while a new file
  // under umask 027 gets 0666 & ~027 = 0640.
  return {
      {"umask 077 keeps a 0644 file 0644", Who::kAnyUser, 077, previous(0644), 0, "",
       [](const ScratchRoot& root) { EXPECT_EQ(Mode(root.DataFile()), 0644u); }},
      {"a 0664 file stays 0664", Who::kAnyUser, 022, previous(0664), 0, "",
       [](const ScratchRoot& root) { EXPECT_EQ(Mode(root.DataFile()), 0664u); }},
      {"a new data file gets 0666 less the umask", Who::kAnyUser, 027, [](const ScratchRoot&) {}, 0, "",
       [](const ScratchRoot& root) { EXPECT_EQ(Mode(root.DataFile()), 0640u); }},
      {"a chain of symbolic links stays; its target is rewritten", Who::kAnyUser, 022,
       [data](const ScratchRoot& root) {
         fs::create_directories(data(root));
         WriteFile(data(root) / "real.data", kPrevious);
         ASSERT_EQ(chmod((data(root) / "real.data").c_str(), 0640), 0);
         fs::create_symlink(data(root) / "real.data", data(root) / "second");
         // Read from boot/beos/etc, the three steps up lead to the scratch root, then down to
         // data/second, which points on to real.data by an absolute path.
         fs::create_symlink("../../../data/second", root.DataFile());
       },
       0, "",
       [data](const ScratchRoot& root) {
         EXPECT_TRUE(fs::is_symlink(root.DataFile()));
         EXPECT_TRUE(fs::is_symlink(data(root) / "second"));
         EXPECT_EQ(ReadFile(data(root) / "real.data"), fixtures::kOneTriangleData);
         EXPECT_EQ(Mode(data(root) / "real.data"), 0640u);
         // Just second and real.data: no temporary file stays beside the target, a folder the
         // stray check on the scratch root is not relied on to cover.
         EXPECT_EQ(std::distance(fs::directory_iterator(data(root)), fs::directory_iterator()), 2);
       }},
      {"relative links across folders are each read from their own folder", Who::kAnyUser, 022,
       [data](const ScratchRoot& root) {
         fs::create_directories(data(root) / "a");
         fs::create_directories(data(root) / "b");
         WriteFile(data(root) / "b/real.data", kPrevious);
         // From data/a this leads to data/b/second, whose target real.data is then read from
         // data/b. Read from the data path's own folder instead, it would lead to boot/beos/b,
         // which the check below requires not to exist.
         fs::create_symlink("../b/second", data(root) / "a/first");
         fs::create_symlink("real.data", data(root) / "b/second");
         fs::create_symlink("../../../data/a/first", root.DataFile());
       },
       0, "",
       [data](const ScratchRoot& root) {
         EXPECT_EQ(ReadFile(data(root) / "b/real.data"), fixtures::kOneTriangleData);
         EXPECT_TRUE(fs::is_symlink(data(root) / "a/first"));
         EXPECT_TRUE(fs::is_symlink(data(root) / "b/second"));
         // The five are a, b, a/first, b/second and b/real.data; the iterator does not follow
         // links to directories.
         EXPECT_EQ(std::distance(fs::recursive_directory_iterator(data(root)), fs::recursive_directory_iterator()), 5);
         EXPECT_FALSE(fs::exists(root.Path() / "boot/beos/b"));
       }},
      // Root keeps them; anyone else's write drops them, in place too.
      {"set-id bits fare as in an in-place rewrite", Who::kAnyUser, 022, previous(06750), 0, "",
       [](const ScratchRoot& root) {
         // A reference file rewritten by the test process itself, which runs as the same user as
         // the converter here. Comparing the two modes holds for any user: without root's
         // privilege the write turns 06750 into 0750.
         const fs::path inPlace = root.Path() / "in-place";
         WriteFile(inPlace, kPrevious);
         ASSERT_EQ(chmod(inPlace.c_str(), 06750), 0);
         WriteFile(inPlace, fixtures::kOneTriangleData);
         EXPECT_EQ(Mode(root.DataFile()), Mode(inPlace));
         if (geteuid() == 0) {
           EXPECT_EQ(Mode(root.DataFile()), 06750u);
         }
       }},
      {"a dangling link creates its target", Who::kAnyUser, 022,
       [data](const ScratchRoot& root) {
         fs::create_directories(data(root));
         fs::create_symlink(data(root) / "new.data", root.DataFile());
       },
       0, "",
       [data](const ScratchRoot& root) {
         EXPECT_TRUE(fs::is_symlink(root.DataFile()));
         EXPECT_EQ(ReadFile(data(root) / "new.data"), fixtures::kOneTriangleData);
         // A file created through the link follows the rule for new ones: 0666 & ~022 = 0644.
         EXPECT_EQ(Mode(data(root) / "new.data"), 0644u);
       }},
      {"a link loop is refused", Who::kAnyUser, 022,
       [](const ScratchRoot& root) {
         fs::create_symlink(root.Etc() / "loop", root.DataFile());
         // The two links point at each other, so following them never ends. This second link stays
         // in the data file's folder, which is why RunPathCase takes "loop" off the stray list.
         fs::create_symlink(root.DataFile(), root.Etc() / "loop");
       },
       3, "follow the symbolic links of DATA: Too many levels of symbolic links"},
      {"a hard link sees the new content", Who::kAnyUser, 022,
       [data](const ScratchRoot& root) {
         WriteFile(root.DataFile(), kPrevious);
         fs::create_directories(data(root));
         fs::create_hard_link(root.DataFile(), data(root) / "other");
       },
       0, "",
       [data](const ScratchRoot& root) {
         EXPECT_EQ(ReadFile(data(root) / "other"), fixtures::kOneTriangleData);
         // One inode for both names means the file was rewritten in place; a rename over the data
         // path would have left the other name with the old content.
         EXPECT_EQ(Info(root.DataFile()).st_ino, Info(data(root) / "other").st_ino);
       }},
      {"a directory at the path is refused before the walk", Who::kAnyUser, 022,
       [](const ScratchRoot& root) { fs::create_directories(root.DataFile()); }, 3,
       "replace DATA: Is a directory"},
      {"a FIFO at the path is refused before the walk", Who::kAnyUser, 022,
       [](const ScratchRoot& root) { ASSERT_EQ(mkfifo(root.DataFile().c_str(), 0644), 0); }, 3,
       "replace DATA: not a regular file"},
      {"owner and group are kept where they may be set", Who::kRoot, 022, previousIn(0755, kNobody, 0640), 0, "",
       [](const ScratchRoot& root) {
         EXPECT_EQ(Info(root.DataFile()).st_uid, kNobody);
         EXPECT_EQ(Info(root.DataFile()).st_gid, kNogroup);
         EXPECT_EQ(Mode(root.DataFile()), 0640u);
       }},
      {"a read-only file is refused before the walk", Who::kRootThenNobody, 022, previousIn(01777, kNobody, 0444), 3, "open for writing DATA: Permission denied"},
      {"another user's 0644 file in a shared directory is refused", Who::kRootThenNobody, 022, previousIn(01777, 0, 0644), 3, "open for writing DATA: Permission denied"},
      {"a writable file in a read-only directory is rewritten in place", Who::kRootThenNobody, 022, previousIn(0555, kNobody, 0640), 0,
       "",
       [](const ScratchRoot& root) {
         // In a 0555 directory nobody can neither create a temporary file nor rename one, but the
         // owner's write bit in 0640 still allows opening the file itself.
         EXPECT_EQ(Info(root.DataFile()).st_uid, kNobody);
         EXPECT_EQ(Mode(root.DataFile()), 0640u);
         EXPECT_EQ(Mode(root.Etc()), 0555u);
       }},
  };
}

// Sets up a scratch root, runs the converter under the case's umask and user, applies the checks
// common to all successes or all refusals, and then the case's own check.
void RunPathCase(const PathCase& c) {
  SCOPED_TRACE(c.name);
  ScratchRoot scratch("path");
  // Reachable for nobody: the scratch root and the input.
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
  const fs::path input = scratch.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  ASSERT_EQ(chmod(input.c_str(), 0644), 0);
  c.setUp(scratch);
  // An ASSERT that fails in setUp returns from that lambda only, so the case is stopped here. The
  // flag belongs to the whole test: after one such failure, later cases of the same test stop here
  // too.
  if (::testing::Test::HasFatalFailure()) return;
  // Zero stands for a path with no regular file; it is compared later only for a refused run that
  // has a regular file there.
  const ino_t before = IsRegularFile(scratch.DataFile()) ? Info(scratch.DataFile()).st_ino : 0;
  auto run = RunConverter({input.string()}, scratch, [&c] {
    umask(c.umask);
    unsetenv("TMPDIR");
    // Last in the child, so everything before it still runs with the rights of the test process.
    if (c.who == Who::kRootThenNobody) BecomeNobody();
  });
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.status == 0) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(scratch.DataFile()), fixtures::kOneTriangleData);
  } else {
    std::string reason = c.reason;
    reason.replace(reason.find("DATA"), 4, scratch.DataFile().string());
    EXPECT_EQ(run.err, "\aERROR: Unable to create output file.\n\tcannot " + reason + "\n");
    EXPECT_EQ(run.out, Opening(input));  // refused before the walk
    if (IsRegularFile(scratch.DataFile())) {
      EXPECT_EQ(ReadFile(scratch.DataFile()), kPrevious);
      // The same inode shows that the file was left alone, not replaced by a copy with equal
      // content.
      EXPECT_EQ(Info(scratch.DataFile()).st_ino, before);
    }
  }
  std::vector<std::string> stray = scratch.StrayFiles();
  std::erase(stray, "loop");
  EXPECT_TRUE(stray.empty());
  // Runs before the folder's mode is reset below, because the read-only directory case checks that
  // it is still 0555.
  if (c.check) c.check(scratch);
  chmod(scratch.Etc().c_str(), 0755);  // so the scratch root can be removed
}

TEST(DataPath, KeepsWhatAnInPlaceRewriteKeeps) {
  for (const PathCase& c : PathCases())
    if (c.who == Who::kAnyUser) RunPathCase(c);
}

// Files of other owners, and runs as another user: only root can set them up.
TEST(DataPath, KeepsWhatAnInPlaceRewriteKeepsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another owner and run as another user";
  for (const PathCase& c : PathCases())
    if (c.who != Who::kAnyUser) RunPathCase(c);
}

// The list and the values are read into buffers of 512 bytes and 1 KiB
// first: what does not fit is measured and read again, and kept all the same.
TEST(DataPath, ExtendedAttributesAreKept) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 40; ++i) many.emplace_back("user.meshvane.kept." + std::to_string(i), std::to_string(i * i));
  const Case cases[] = {
      {"one short value", {{"user.meshvane", "kept"}}},
      {"an empty value and one that just fits", {{"user.meshvane.empty", ""}, {"user.meshvane", std::string(1024, 'f')}}},
      {"a value past its buffer", {{"user.meshvane", std::string(3000, 'v')}}},
      {"a list past its buffer", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchRoot root("xattr");
    WriteFile(root.DataFile(), kPrevious);
    for (const auto& [name, value] : c.attributes) {
      if (setxattr(root.DataFile().c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here: " << strerror(errno);
      }
    }
    struct stat before {};
    ASSERT_EQ(stat(root.DataFile().c_str(), &before), 0);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    auto run = RunConverter({input.string()}, root);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    // Replaced, not rewritten in place (which keeps them anyway): the new
    // file took every one.
    struct stat after {};
    ASSERT_EQ(stat(root.DataFile().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    for (const auto& [name, value] : c.attributes) {
      std::string got(4096, '\0');
      const ssize_t length = getxattr(root.DataFile().c_str(), name.c_str(), got.data(), got.size());
      ASSERT_GE(length, 0) << name << ": " << strerror(errno);
      got.resize(size_t(length));
      EXPECT_EQ(got, value) << name;
    }
  }
}

// A file mounted over the data path cannot be renamed over: it is rewritten
// in place, and the run succeeds.
TEST(DataPath, BindMountedDataFileIsRewrittenInPlace) {
  ScratchRoot root("bind");
  if (!EnterPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
  const fs::path source = root.Path() / "mounted.data";
  WriteFile(source, kPrevious);
  // Hidden by the mount below. Its text must still be there after the umount, which shows that the
  // run wrote to the mounted file and not to the one beneath.
  WriteFile(root.DataFile(), "under the mount\n");
  ASSERT_EQ(mount(source.c_str(), root.DataFile().c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  auto run = RunConverter({input.string()}, root);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(source), fixtures::kOneTriangleData);
  EXPECT_TRUE(root.StrayFiles().empty());
  umount(root.DataFile().c_str());
  EXPECT_EQ(ReadFile(root.DataFile()), "under the mount\n");
}

// A nearly full disk: a small tmpfs holds the data file's directory. The
// text never takes its last 1 % (at least its last MiB): a run that would
// stops with status 3 and keeps the previous data file.
TEST(DataPath, TheFileSystemsLastSpaceIsKeptFree) {
  // One mesh whose 100 Face Arrays each write its 2,000 vertex lines again:
  // about 12 MB of text from a 25 KB input.
  std::vector<tds::Vertex> vertices;
  for (int i = 0; i < 2000; ++i) vertices.push_back({123.456f + float(i), -654.321f, 0.5f * float(i)});
  tds::Bytes mesh = tds::VertexArray(vertices);
  for (int i = 0; i < 100; ++i) tds::Append(mesh, tds::FaceArray({{0, 1, 2}}));
  const tds::Bytes repeated = tds::File(tds::Chunk(tds::kNamedObject, tds::Name("again"), tds::Chunk(tds::kTriMesh, mesh)));
  struct Case {
    const char* size;
    bool teapot;  // else the repeated mesh
    int status;
  } cases[] = {
      {"1200k", true, 3},  // the teapot's 0.36 MB would reach into the last MiB
      {"4m", true, 0},     // and fits above it
      {"8m", false, 3},    // 12 MB would not fit above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.teapot ? " teapot" : " repeated mesh"));
    ScratchRoot root("full");
    if (!EnterPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(mount("none", root.Etc().c_str(), "tmpfs", 0, (std::string("size=") + c.size).c_str()), 0)
        << strerror(errno);
    WriteFile(root.DataFile(), kPrevious);
    fs::path input = fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds";
    if (!c.teapot) {
      input = root.Path() / "repeated.3ds";
      WriteFile(input, repeated);
    }
    auto run = RunConverter({input.string()}, root);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 3) {
      EXPECT_EQ(run.err, "\aERROR: Unable to close output file\n\tcannot write the new data for " +
                             root.DataFile().string() +
                             ": it would take the file system's last 1 MiB, which are kept free (1 %, at least 1 MiB); "
                             "the previous data file stays\n");
      EXPECT_TRUE(ReadFile(root.DataFile()) == kPrevious);
    } else {
      EXPECT_TRUE(ReadFile(root.DataFile()) != kPrevious);
    }
    EXPECT_TRUE(root.StrayFiles().empty());
    umount(root.Etc().c_str());
  }
}

// A rename that the kernel refuses although the data file is writable (a
// mount over it appearing late, a move across file systems) falls back to
// the rewrite in place.
TEST(DataPath, RefusedRenameFallsBackToTheRewriteInPlace) {
  for (int error : {EBUSY, EXDEV}) {
    SCOPED_TRACE(strerror(error));
    ScratchRoot root("rename");
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), kPrevious);
    // An equal inode after the run tells the rewrite in place from a rename that went through,
    // which the content alone could not.
    const ino_t before = Info(root.DataFile()).st_ino;
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    // The error is injected into the rename, so this path is tested without root or a real mount.
    auto run = RunConverter({input.string()}, root,
                            WithInjector(root, {"rename", 1, std::to_string(error)}, root.Path() / "calls.log"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    EXPECT_EQ(Info(root.DataFile()).st_ino, before);
    EXPECT_TRUE(root.StrayFiles().empty());
  }
}

}  // namespace
