// Runs that share a machine: another user's links, programs and files in a
// shared root, many converters on one hard-linked data file, and the named
// temporary file of a run killed between its link and its rename.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"

namespace {

using namespace testing_support;

// Both ids are plain numbers handed to lchown, setgid and setuid, so no account or group entry has
// to exist for them. The converter runs under kVictim; kOther never runs anything and only owns
// what is put in its way.
constexpr uid_t kVictim = 61001;
constexpr gid_t kVictimGroup = 61001;
constexpr uid_t kOther = 61002;
constexpr gid_t kOtherGroup = 61002;

const std::string kPrevious = "3\nprevious model, kept by every failed run\n";
const std::string kCreateLine = "\aERROR: Unable to create output file.\n";

struct stat Info(const fs::path& path) {
  // lstat reports on a symbolic link itself, so the owner, mode and inode are the link's and not
  // its target's.
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// The ASSERTs return from this helper only, so a caller goes on after a failure; the test looks at
// HasFatalFailure once a case is set up.
void Own(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
  // chmod follows links where lchown does not. Without this check, handing a planted link to
  // another user would also change the mode of the file it points to. For a link the mode argument
  // is therefore ignored, and callers pass 0.
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

// A viewer that leaves a mark where the test looks for it.
void PlantViewer(const fs::path& at, const fs::path& mark, uid_t uid, mode_t mode) {
  // The single quotes let the mark's path hold spaces, but it must hold no single quote. The
  // script runs as the victim, so the mark has to lie where the victim may create files.
  WriteFile(at, "#!/bin/sh\ntouch '" + mark.string() + "'\n");
  // Any owner but root gets kOtherGroup, so this suits viewers of root or of kOther only.
  Own(at, uid, uid == 0 ? 0 : kOtherGroup, mode);
}

bool AppearsWithin(const fs::path& path, int seconds) {
  // The mark may come after the converter has ended, hence the polling: 100 looks a second, so 10
  // seconds give 1000 looks, 10 ms apart. The look after the loop covers the last sleep, and with
  // 0 seconds it is the only one.
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

// A fresh shared folder for one case, with everything in it owned explicitly. Giving files to
// other users takes root, so it can be built only by a test that has checked for that.
struct SharedRoot {
  SharedRoot() : scratch(std::make_unique<ScratchRoot>("shared")) {
    // Root's, readable by all, as a team's shared folder; etc and apps are
    // set by each case.
    Own(scratch->Path(), 0, 0, 0755);
    Own(scratch->Path() / "boot", 0, 0, 0755);
    Own(scratch->Path() / "boot/beos", 0, 0, 0755);
    Own(scratch->Etc(), 0, 0, 0755);
    Own(scratch->Apps(), 0, 0, 0755);
    victimHome = scratch->Path() / "victim";
    fs::create_directories(victimHome);
    Own(victimHome, kVictim, kVictimGroup, 0755);
    precious = victimHome / "precious.txt";
    // The victim may write this file, so its permissions would not stop a run that goes through a
    // planted link. Only the converter's own refusal keeps the text unchanged.
    WriteFile(precious, "the victim's own file\n");
    Own(precious, kVictim, kVictimGroup, 0644);
    input = scratch->Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    Own(input, 0, 0, 0644);
    mark = victimHome / "viewer-ran";
  }
  RunResult RunAsVictim() const {
    return RunConverter({input.string()}, *scratch, [] {
      unsetenv("TMPDIR");
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups. Clearing the supplementary groups keeps the run out of groups the test itself
      // belongs to. A failed step ends with 98, which no case expects, so it cannot pass for a
      // result of the converter.
      if (setgroups(0, nullptr) != 0 || setgid(kVictimGroup) != 0 || setuid(kVictim) != 0) _exit(98);
    });
  }
  std::unique_ptr<ScratchRoot> scratch;
  fs::path victimHome, precious, input, mark;
};

// One row of the table: setUp arranges the folders before the run, status and err must match the
// run exactly, and check, which may be empty, looks at what is left on disk.
struct SharedCase {
  const char* name;
  std::function<void(const SharedRoot&)> setUp;
  int status;
  std::string err;  // "" for none; ROOT stands for the scratch root
  std::function<void(const SharedRoot&)> check;
};

std::vector<SharedCase> SharedCases() {
  // SharedRoot makes etc root's with mode 0755, where the victim could create nothing. With 01777
  // everyone may create files, but only a file's owner, the folder's owner or root may rename or
  // remove them.
  auto stickyEtc = [](const SharedRoot& s) { Own(s.scratch->Etc(), 0, 0, 01777); };
  // Returns a setUp for a link of the given owner. The lambdas capture by value because they are
  // stored in the returned table and outlive this function; references to these locals would
  // dangle.
  auto linkToPrecious = [stickyEtc](uid_t owner) {
    return [stickyEtc, owner](const SharedRoot& s) {
      stickyEtc(s);
      fs::create_symlink(s.precious, s.scratch->DataFile());
      Own(s.scratch->DataFile(), owner, owner == 0 ? 0 : (owner == kVictim ? kVictimGroup : kOtherGroup), 0);
    };
  };
  auto preciousUnchanged = [](const SharedRoot& s) {
    EXPECT_EQ(ReadFile(s.precious), "the victim's own file\n");
  };
  auto preciousConverted = [](const SharedRoot& s) {
    EXPECT_EQ(ReadFile(s.precious), fixtures::kOneTriangleData);
    // The link must survive: the new data goes through it into its target. A rename onto the data
    // file's path would have replaced the link and left precious.txt as it was.
    EXPECT_TRUE(fs::is_symlink(s.scratch->DataFile()));
  };
  // A refusal on the way to the data file ends with status 3 and kCreateLine before its reason. A
  // refused viewer gives one line and status 0, since the model is converted all the same.
  return {
      {"another user's link in a sticky etc is not followed", linkToPrecious(kOther), 3,
       kCreateLine + "\tcannot follow the symbolic link ROOT/boot/beos/etc/teapot.data: it belongs to another user, "
                     "in a sticky folder that others may write\n",
       preciousUnchanged},
      {"the folder owner's link in a sticky etc is followed", linkToPrecious(0), 0, "", preciousConverted},
      {"the user's own link in a sticky etc is followed", linkToPrecious(kVictim), 0, "", preciousConverted},
      {"another user's etc is not trusted, though the user may write it",
       [](const SharedRoot& s) { Own(s.scratch->Etc(), kOther, kVictimGroup, 0775); }, 3,
       kCreateLine + "\tcannot trust the folder ROOT/boot/beos/etc: it belongs to another user\n", preciousUnchanged},
      {"an apps that others may write and is not sticky is not trusted",
       [stickyEtc](const SharedRoot& s) {
         stickyEtc(s);
         // Without the sticky bit, anyone could rename or remove entries here, whoever owns them.
         // The check then shows that the refusal came before a data file was made.
         Own(s.scratch->Apps(), 0, 0, 0777);
       },
       3, kCreateLine + "\tcannot trust the folder ROOT/boot/beos/apps: others may write it and it is not sticky\n",
       [](const SharedRoot& s) { EXPECT_FALSE(fs::exists(s.scratch->DataFile())); }},
      {"another user's viewer is not started",
       [stickyEtc](const SharedRoot& s) {
         stickyEtc(s);
         // Mode 0755 and root's own apps folder are acceptable, so the viewer's owner is the one
         // reason left to refuse it.
         PlantViewer(s.scratch->Apps() / "GLTeapot", s.mark, kOther, 0755);
       },
       0, "\tthe viewer was not started: ROOT/boot/beos/apps/GLTeapot: it belongs to another user\n",
       [](const SharedRoot& s) {
         EXPECT_EQ(ReadFile(s.scratch->DataFile()), fixtures::kOneTriangleData);
         EXPECT_FALSE(fs::exists(s.mark));
       }},
      {"a viewer others may write is not started",
       [stickyEtc](const SharedRoot& s) {
         stickyEtc(s);
         // The reverse of the case before: root owns the viewer, and only its mode 0777 is wrong.
         PlantViewer(s.scratch->Apps() / "GLTeapot", s.mark, 0, 0777);
       },
       0, "\tthe viewer was not started: ROOT/boot/beos/apps/GLTeapot: others may write it\n",
       [](const SharedRoot& s) { EXPECT_FALSE(fs::exists(s.mark)); }},
      {"another user's link to a good viewer in a sticky apps is not followed",
       [stickyEtc](const SharedRoot& s) {
         stickyEtc(s);
         Own(s.scratch->Apps(), 0, 0, 01777);
         // The target is root's with mode 0755, and a sticky apps is accepted, so the refusal can
         // come only from the owner of the link.
         PlantViewer(s.scratch->Path() / "viewer", s.mark, 0, 0755);
         fs::create_symlink(s.scratch->Path() / "viewer", s.scratch->Apps() / "GLTeapot");
         Own(s.scratch->Apps() / "GLTeapot", kOther, kOtherGroup, 0);
       },
       0,
       "\tthe viewer was not started: ROOT/boot/beos/apps/GLTeapot: it belongs to another user, in a sticky folder "
       "that others may write\n",
       [](const SharedRoot& s) { EXPECT_FALSE(fs::exists(s.mark)); }},
      {"a group-writable apps is the owner's choice: its viewer starts",
       [stickyEtc](const SharedRoot& s) {
         stickyEtc(s);
         // Mode 0775 without the sticky bit differs from the refused 0777 only in that the write
         // right goes to a group the owner picked, not to everyone.
         Own(s.scratch->Apps(), 0, kVictimGroup, 0775);
         PlantViewer(s.scratch->Apps() / "GLTeapot", s.mark, 0, 0755);
       },
       0, "", [](const SharedRoot& s) { EXPECT_TRUE(AppearsWithin(s.mark, 10)); }},
      {"another user's 0666 file in a sticky etc is rewritten in place and stays theirs",
       [stickyEtc](const SharedRoot& s) {
         stickyEtc(s);
         WriteFile(s.scratch->DataFile(), kPrevious);
         // The mode lets the victim write, but where Linux has fs.protected_regular turned on,
         // opening another user's file in such a folder with O_CREAT fails all the same. The case
         // needs an opening that does not ask for creation.
         Own(s.scratch->DataFile(), kOther, kOtherGroup, 0666);
       },
       0, "",
       [](const SharedRoot& s) {
         EXPECT_EQ(ReadFile(s.scratch->DataFile()), fixtures::kOneTriangleData);
         EXPECT_EQ(Info(s.scratch->DataFile()).st_uid, kOther);
         EXPECT_EQ(Info(s.scratch->DataFile()).st_gid, kOtherGroup);
         // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
         // sticky bits, so a stray special bit would fail the comparison too.
         EXPECT_EQ(Info(s.scratch->DataFile()).st_mode & 07777, 0666u);
       }},
      {"the user's file of a group the user is not in keeps its group",
       [](const SharedRoot& s) {
         Own(s.scratch->Etc(), kVictim, kVictimGroup, 0755);
         WriteFile(s.scratch->DataFile(), kPrevious);
         // The victim owns both folder and file and could replace the file by a rename, but an
         // unprivileged process cannot give a new file to a group it is not in. Writing into the
         // existing file is what keeps kOtherGroup.
         Own(s.scratch->DataFile(), kVictim, kOtherGroup, 0664);
       },
       0, "",
       [](const SharedRoot& s) {
         EXPECT_EQ(ReadFile(s.scratch->DataFile()), fixtures::kOneTriangleData);
         EXPECT_EQ(Info(s.scratch->DataFile()).st_gid, kOtherGroup);
         EXPECT_EQ(Info(s.scratch->DataFile()).st_mode & 07777, 0664u);
       }},
  };
}

// As two unprivileged users, which needs root to set up.
TEST(SharedMachine, AnotherUsersPlantsAreRefusedAndTheirFilesKeepTheirIdentity) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as two other users";
  for (const SharedCase& c : SharedCases()) {
    SCOPED_TRACE(c.name);
    SharedRoot shared;
    c.setUp(shared);
    // A failed ASSERT inside SharedRoot or setUp returned only from its helper. Stopping here
    // keeps the converter from being judged on a half-built case.
    if (HasFatalFailure()) return;
    // 0 stands for no data file before the run. fs::exists follows a link while Info does not, so
    // for a planted link this is the link's own inode, and the comparison below leaves links out.
    const ino_t before = fs::exists(shared.scratch->DataFile()) ? Info(shared.scratch->DataFile()).st_ino : 0;
    const RunResult run = shared.RunAsVictim();
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string err = c.err;
    // Each turn replaces one ROOT and searches again from the start, so the scratch path must not
    // itself contain that word.
    for (size_t at; (at = err.find("ROOT")) != std::string::npos;) err.replace(at, 4, shared.scratch->Path().string());
    EXPECT_EQ(run.err, err);
    if (before != 0 && !fs::is_symlink(shared.scratch->DataFile())) {
      EXPECT_EQ(Info(shared.scratch->DataFile()).st_ino, before);  // in place
    }
    if (c.check) c.check(shared);
    std::vector<std::string> stray = shared.scratch->StrayFiles();
    // The message is evaluated only when the expectation fails, and then the list has a first
    // element.
    EXPECT_TRUE(stray.empty()) << stray.front();
  }
}

// Eight converters at once on a data file with a second name: each rewrites
// it in place, and the last to finish wins whole. So that their copies
// overlap, each is stopped just before it locks the data file and all go
// on together.
TEST(SharedMachine, ConcurrentRunsOnAHardLinkedDataFileNeverMix) {
  constexpr int kRuns = 8, kRounds = 10;
  ScratchRoot inputs("inputs");
  std::vector<fs::path> paths;
  std::set<std::string> outputs;
  for (int i = 0; i < kRuns; ++i) {
    std::vector<tds::Vertex> vertices;
    std::vector<tds::Face> faces;
    // Outputs of one size (2.6 MB), told apart by their Z, so that a mix
    // cannot hide behind a length.
    const int side = 150;
    // The vertices form a 150 by 150 grid, one unit apart: v = 151 gives x 1 and y 1, with the
    // run's number as Z. The 22500 vertices keep every index within the 16 bits of a face.
    for (int v = 0; v < side * side; ++v) vertices.push_back({float(v % side), float(v / side), float(i)});
    for (int v = 0; v + side + 1 < side * side; ++v)
      faces.push_back({uint16_t(v), uint16_t(v + 1), uint16_t(v + side)});
    paths.push_back(inputs.Path() / ("grid" + std::to_string(i) + ".3ds"));
    WriteFile(paths.back(), tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)),
                                       tds::Chunk(tds::kEditor, tds::Object("Grid", vertices, faces))));
    ScratchRoot alone("alone");
    // Each input is first converted with nothing else running, which gives the only eight contents
    // a data file may hold after the concurrent runs.
    ASSERT_EQ(RunConverter({paths.back().string()}, alone).status, 0);
    outputs.insert(ReadFile(alone.DataFile()));
  }
  // Were two outputs equal, a mix of those two runs could not be told from a whole one.
  ASSERT_EQ(outputs.size(), size_t(kRuns));

  auto prepare = [](const ScratchRoot& root) {
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), kPrevious);
    // The second name rules out a replacement: a rename would leave "other name" on the old
    // contents. This forces the in-place path that the locks guard.
    fs::create_hard_link(root.DataFile(), root.Path() / "other name");
  };
  // Which of a run's flock calls locks the data file.
  int lockCall = 0;
  {
    ScratchRoot root("lockcall");
    prepare(root);
    // With an empty fault the injector only logs. The root is prepared as in the rounds below,
    // because the number found here is used for all the runs there and holds only if they make the
    // same flock calls.
    ASSERT_EQ(RunConverter({paths[0].string()}, root, WithInjector(root, {}, root.Path() / "calls.log")).status, 0);
    for (const LoggedCall& call : ReadCallLog(root.Path() / "calls.log"))
      if (call.function == "flock" && call.path == root.DataFile().string()) lockCall = call.call;
    ASSERT_GT(lockCall, 0);
  }

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ScratchRoot root("concurrent");
    prepare(root);
    std::vector<pid_t> pids;
    for (int i = 0; i < kRuns; ++i) {
      const std::string n = std::to_string(i);
      pids.push_back(StartConverter({paths[size_t(i)].string()}, root.Path(), root.Path() / ("out" + n),
                                    root.Path() / ("err" + n),
                                    WithInjector(root, {"flock", lockCall, "stop"}, root.Path() / ("calls" + n))));
    }
    // All eight must have stopped before the first goes on, hence two loops. Resuming each as soon
    // as it stops would let early runs finish before late ones reach the lock.
    for (pid_t pid : pids) ASSERT_TRUE(WaitUntilStopped(pid)) << "run " << pid << " never reached its lock";
    for (pid_t pid : pids) kill(pid, SIGCONT);
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_EQ(WaitStatus(pids[size_t(i)]), 0) << ReadFile(root.Path() / ("err" + std::to_string(i)));
    }
    const std::string final = ReadFile(root.DataFile());
    // The final contents must equal one of the eight outputs byte for byte; which one depends on
    // scheduling and is left open.
    EXPECT_EQ(outputs.count(final), 1u) << "a mix of " << final.size() << " bytes";
    EXPECT_EQ(ReadFile(root.Path() / "other name"), final);
    EXPECT_TRUE(root.StrayFiles().empty());
    EXPECT_TRUE(fs::is_empty(root.Path() / "tmp"));
  }
}

// SIGKILL between the link and the rename leaves the named file; the next
// run in that folder finds its lock free and removes it, and a live run's
// file is never touched.
TEST(SharedMachine, ATemporaryFileLeftByAKilledRunIsRemovedByTheNext) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "linked unnamed file" : "named file");
    ScratchRoot root("killed");
    WriteFile(root.DataFile(), kPrevious);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const fs::path log = root.Path() / "calls.log";
    // Stopped at its first rename, the run has written its new file under a temporary name, but
    // the data file's path still leads to the previous contents.
    const pid_t stopped = StartConverter(
        {input.string()}, root.Path(), root.Path() / "out", root.Path() / "err",
        WithInjector(root, {"rename", 1, "stop"}, log, [unnamed] {
          if (!unnamed) setenv("MESHVANE_NO_TMPFILE", "1", 1);
        }));
    ASSERT_TRUE(WaitUntilStopped(stopped)) << "the run never reached its rename";
    // Stopped at its rename: its file is there and locked. A run now leaves it.
    ASSERT_EQ(root.StrayFiles().size(), 1u);
    const std::string left = root.StrayFiles().front();
    EXPECT_EQ(left.rfind(".teapot.data.tmp.", 0), 0u) << left;
    EXPECT_EQ(RunConverter({input.string()}, root).status, 0);
    // The stopped process still holds its lock, so the second run converts successfully and has to
    // leave this file alone.
    EXPECT_EQ(root.StrayFiles(), std::vector<std::string>{left});
    // SIGKILL also ends a stopped process and cannot be caught, so the run gets no chance to clean
    // up. The kernel drops its lock, but the name stays in the folder.
    kill(stopped, SIGKILL);
    (void)WaitStatus(stopped, 10);
    EXPECT_EQ(root.StrayFiles(), std::vector<std::string>{left});
    // The next run finds the lock free.
    EXPECT_EQ(RunConverter({input.string()}, root).status, 0);
    EXPECT_TRUE(root.StrayFiles().empty());
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
  }
}

}  // namespace

namespace {

// The data folder swapped for a link just before the walk opens it: the
// walk opens no link, so the run never goes through it (here to a folder of the victim's) and writes nothing
// there. The link is another user's in a sticky shared folder, as such a
// swap would come.
TEST(SharedMachine, AFolderSwappedForALinkMidWalkIsNeverFollowed) {
  // A link of the user's own is followed by the rule; only root can plant
  // another user's.
  if (geteuid() != 0) GTEST_SKIP() << "only root can plant another user's link";
  // Each opening of the data folder.
  std::vector<int> opens;
  {
    ScratchRoot clean("walk");
    fs::create_directories(clean.Path() / "tmp");
    const fs::path input = clean.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    ASSERT_EQ(RunConverter({input.string()}, clean, WithInjector(clean, {}, clean.Path() / "log")).status, 0);
    // A clean run is logged first, because a walk may open the data folder more than once and the
    // swap has to be tried before each of those openings.
    const std::vector<LoggedCall> calls = ReadCallLog(clean.Path() / "log");
    for (const LoggedCall& call : calls)
      if (call.function == "open" && call.path == clean.Etc().string()) opens.push_back(call.call);
  }
  ASSERT_FALSE(opens.empty());
  for (const int open : opens) {
    SCOPED_TRACE("open " + std::to_string(open));
    ScratchRoot root("walk");
    fs::create_directories(root.Path() / "tmp");
    const fs::path input = root.Path() / "tri.3ds", victim = root.Path() / "victim";
    WriteFile(input, fixtures::OneTriangle());
    fs::create_directories(victim);
    // A file of the data file's own name waits behind the link, so a run that went through would
    // overwrite it, or leave an extra name for the listing below to find.
    WriteFile(victim / "teapot.data", kPrevious);
    const fs::path beos = root.Etc().parent_path();
    // The link will lie in this folder, so it is the one made writable by all and sticky.
    fs::permissions(beos, fs::perms::all | fs::perms::sticky_bit);
    const pid_t run = StartConverter({input.string()}, root.Path(), root.Path() / "out", root.Path() / "err",
                                     WithInjector(root, {"open", open, "stop"}, root.Path() / "log"));
    ASSERT_TRUE(WaitUntilStopped(run)) << "the run never reached that opening";
    // The real folder is moved aside, not removed, while the run stands still at its open. Its
    // path is then free for the link, and a descriptor the run already holds stays valid.
    fs::rename(root.Etc(), beos / "etc.checked");
    fs::create_symlink(victim, root.Etc());
    // The test runs as root and so made the link as root's own, which the converter would follow
    // by its rule.
    EXPECT_EQ(lchown(root.Etc().c_str(), kOther, kOtherGroup), 0);
    kill(run, SIGCONT);
    // Any exit status will do, as long as the run ends; what counts is that the victim's folder
    // stays untouched.
    EXPECT_NE(WaitStatus(run), kTimedOut);
    EXPECT_EQ(ReadFile(victim / "teapot.data"), kPrevious) << ReadFile(root.Path() / "err");
    std::vector<std::string> inVictim;
    for (const auto& entry : fs::directory_iterator(victim)) inVictim.push_back(entry.path().filename().string());
    EXPECT_EQ(inVictim, std::vector<std::string>{"teapot.data"});
  }
}

// Names are made relative to the data file's folder, so a data path near
// the length limit converts: its temporary name is longer than the limit.
TEST(SharedMachine, ADataPathNearTheLengthLimitConverts) {
  ScratchRoot scratch("long");
  fs::path deep = scratch.Path();
  // With PATH_MAX at 4096 and 26 characters for the fixed tail, this is 4062, so the data path
  // comes to 4088: 8 below the limit.
  const size_t wanted = PATH_MAX - std::string("/boot/beos/etc/teapot.data").size() - 8;
  while (deep.string().size() + 201 < wanted) deep /= std::string(200, 'd');
  // Components stay within 200 characters because a single name has a limit of its own. From a
  // scratch path of 62 characters, 19 of them with their slashes give 3881, and the last takes
  // 4062 - 3881 - 1 = 180.
  deep /= std::string(wanted - deep.string().size() - 1, 'e');
  fs::create_directories(deep / "boot/beos/etc");
  const std::string data = (deep / "boot/beos/etc/teapot.data").string();
  // The suffix adds 23 characters, so 4088 becomes 4111: the temporary file cannot be opened by
  // its full path, while the data file can.
  ASSERT_GT(data.size() + std::string(".tmp.4194304.4294967295").size(), size_t(PATH_MAX));
  ASSERT_LT(data.size(), size_t(PATH_MAX));
  WriteFile(deep / "boot/beos/etc/teapot.data", kPrevious);
  const fs::path input = scratch.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    const fs::path top = scratch.Path();
    const pid_t pid = StartConverter({input.string()}, deep, top / "out", top / "err", [unnamed, top] {
      if (unnamed) return;
      const char* asan = std::getenv("ASAN_OPTIONS");
      // AddressSanitizer refuses to start when another preloaded library comes before its runtime,
      // unless this check is off. The option is appended so that those already set still apply.
      setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
      setenv("LD_PRELOAD", MESHVANE_FAULT_LIB, 1);
      setenv("MESHVANE_FAULT_SCOPE", top.c_str(), 1);
      setenv("MESHVANE_NO_TMPFILE", "1", 1);
    });
    EXPECT_EQ(WaitStatus(pid), 0) << ReadFile(scratch.Path() / "err");
    EXPECT_EQ(ReadFile(data), fixtures::kOneTriangleData);
    // Puts the old contents back, so the second pass cannot succeed on what the first one wrote.
    WriteFile(data, kPrevious);
  }
}

}  // namespace
