#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <csignal>
#include <thread>

#include "tests/support/convert.h"
#include "tests/support/data_file_check.h"
#include "tests/support/descendants.h"
#include "tests/support/fixtures.h"
#include "tests/support/mesh_cases.h"
#include "tests/support/notes.h"
#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

const std::string kBanner = "\nMeshvane\nby Tarrow\n";
const std::string kPrevious = "previous model\n";
const std::string kCompletion = "\nTranslation Complete.\n\nThe GLTeapot Demo should now run!  :)\n\n";

std::string Opening(const std::string& path) { return kBanner + "\nAttempting to open 3DS binary file: " + path + "  "; }

// `path` as one word of a shell line, whatever it holds.
std::string ShellQuoted(const fs::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A fake viewer that records that it ran, so tests can see whether and how it
// was started. (A script started from its descriptor has "/dev/fd/N" as its
// $0: the mark's place is written into it.)
void InstallViewer(const ScratchRoot& root) {
  fs::path viewer = root.Apps() / "GLTeapot";
  WriteFile(viewer, "#!/bin/sh\necho started > " + ShellQuoted(root.Apps() / "viewer-ran") + "\n");
  fs::permissions(viewer, fs::perms::owner_all);
}

bool ViewerRan(const ScratchRoot& root) {
  // It runs in the background: give it a moment.
  for (int i = 0; i < 100; ++i) {
    if (fs::exists(root.Apps() / "viewer-ran")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Driver, NoArgumentPrintsUsage) {
  ScratchRoot root;
  auto run = RunConverter({}, root);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, "\nUsage: meshvane [.3DS file to process] \n\n\tfor the usage, run meshvane --help\n");
  EXPECT_FALSE(fs::exists(root.DataFile()));
  EXPECT_TRUE(root.StrayFiles().empty());
}

TEST(Driver, WorkedExampleEndToEnd) {
  ScratchRoot root;
  InstallViewer(root);
  WriteFile(root.DataFile(), kPrevious);
  const fs::path input = root.Path() / "box.3ds";
  const tds::Bytes file = fixtures::WorkedExample();
  WriteFile(input, file);

  auto run = RunConverter({input.string(), "ignored", "arguments"}, root);
  const auto memory = Convert(file);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "\tignored 2 arguments after " + input.string() +
                         ": a run converts one file (meshvane --help shows batch use)\n");
  EXPECT_EQ(run.out, Opening(input.string()) + memory.report + kCompletion);
  EXPECT_EQ(ReadFile(root.DataFile()), memory.data);
  EXPECT_TRUE(root.StrayFiles().empty());
  EXPECT_TRUE(ViewerRan(root));
}

TEST(Driver, EmptyInputWritesAnEmptyDataFile) {
  ScratchRoot root;
  WriteFile(root.DataFile(), kPrevious);
  WriteFile(root.Path() / "empty.3ds", std::string());
  auto run = RunConverter({(root.Path() / "empty.3ds").string()}, root);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Opening((root.Path() / "empty.3ds").string()) + kCompletion);
  EXPECT_EQ(ReadFile(root.DataFile()), "");
}

TEST(Driver, InputsThatCannotBeLoaded) {
  ScratchRoot root;
  InstallViewer(root);
  WriteFile(root.DataFile(), kPrevious);
  const fs::path fifo = root.Path() / "pipe.3ds";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(root.Path() / "folder.3ds");
  // Sparse: exactly 4 GiB (one byte more than a 32-bit size holds) and more.
  const fs::path fourGiB = root.Path() / "four-gib.3ds";
  WriteFile(fourGiB, std::string());
  fs::resize_file(fourGiB, uint64_t{1} << 32);
  const fs::path huge = root.Path() / "huge.3ds";
  WriteFile(huge, std::string());
  fs::resize_file(huge, (uint64_t{1} << 32) + 4096);
  const std::pair<fs::path, std::string> cases[] = {
      {root.Path() / "missing.3ds", "No such file or directory"},
      {root.Path() / "folder.3ds", "Is a directory"},
      {fifo, "not a regular file"},
      {fourGiB, "4 GiB or more, beyond the format's 32-bit offsets"},
      {huge, "4 GiB or more, beyond the format's 32-bit offsets"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    auto run = RunConverter({path.string()}, root);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, Opening(path.string()));
    const std::string step = path == cases[0].first ? "open" : "read";
    EXPECT_EQ(run.err, "\n\tERROR: Unable to load file " + path.string() + "\n\tcannot " + step + " " + path.string() +
                           ": " + reason + "\n");
    EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
    EXPECT_TRUE(root.StrayFiles().empty());
  }
  EXPECT_FALSE(fs::exists(root.Apps() / "viewer-ran"));
}

TEST(Driver, DataFileThatCannotBeCreated) {
  ScratchRoot root;
  fs::remove_all(root.Etc());
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  auto run = RunConverter({input.string()}, root);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, Opening(input.string()));  // nothing of the input was read
  EXPECT_EQ(run.err, "\aERROR: Unable to create output file.\n\tcannot open the folder " + root.Etc().string() +
                         ": No such file or directory\n\tthe emulated BeOS root " + root.Path().string() +
                         " (from MESHVANE_BEOS_ROOT) is not usable: " + root.Etc().string() +
                         " is missing; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n");
}

TEST(Driver, RejectedFileLeavesThePreviousDataFile) {
  AdoptOrphans();
  ScratchRoot root;
  InstallViewer(root);
  WriteFile(root.DataFile(), kPrevious);
  // The mesh is written before the bad version is met.
  tds::Bytes bad = tds::Chunk(tds::kMain, tds::Object("Tri", fixtures::TriangleVertices(), fixtures::TriangleFaces()),
                              tds::Chunk(tds::kVersion, tds::U32(2)));
  const fs::path input = root.Path() / "old version.3ds";
  WriteFile(input, bad);
  auto run = RunConverter({input.string()}, root);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, Opening(input.string()) + Convert(bad).report);
  EXPECT_EQ(run.err, RejectionErr(input.string(), run.out));
  EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
  EXPECT_TRUE(root.StrayFiles().empty());
  // Any viewer started is ours now, and has written its mark once reaped.
  EXPECT_EQ(ReapLeftProcesses(), 0);
  EXPECT_FALSE(fs::exists(root.Apps() / "viewer-ran"));
}

// A file-size limit cuts the data file short: early on, and within its very
// last write, which then moves fewer bytes than asked. Either way the run
// fails with the kernel's reason and the previous data file stays. The
// converter's own handling of SIGXFSZ is what lets the write report EFBIG.
TEST(Driver, DataFileThatCannotBeWrittenWhole) {
  AdoptOrphans();
  ScratchRoot root;
  InstallViewer(root);
  WriteFile(root.DataFile(), kPrevious);
  const fs::path input = fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds";
  const std::string sample = ReadFile(input);
  const size_t dataSize = Convert(tds::Bytes(sample.begin(), sample.end())).data.size();
  ASSERT_GT(dataSize, 128 * 1024u);
  const std::vector<rlim_t> limits = {64 * 1024, dataSize - 10};
  for (rlim_t bytes : limits) {
    SCOPED_TRACE(bytes);
    auto run = RunConverter({input.string()}, root, [bytes] {
      struct rlimit limit = {bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "\aERROR: Unable to close output file\n\tcannot write the new data for " + root.DataFile().string() +
                           ": File too large\n");
    EXPECT_EQ(run.out.find("Translation Complete"), std::string::npos);
    EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
    EXPECT_TRUE(root.StrayFiles().empty());
  }
  // Any viewer started is ours now, and has written its mark once reaped.
  EXPECT_EQ(ReapLeftProcesses(), 0);
  EXPECT_FALSE(fs::exists(root.Apps() / "viewer-ran"));
}

// The mesh chunk cases through the program: the data file each gives, and
// the broken ones rejected with the previous data file kept.
TEST(Driver, MeshCasesEndToEnd) {
  ScratchRoot root;
  const fs::path input = root.Path() / "mesh.3ds";
  for (const auto& c : mesh_cases::DataCases()) {
    SCOPED_TRACE(c.name);
    WriteFile(input, c.file);
    auto run = RunConverter({input.string()}, root);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(root.DataFile()), c.data);
  }
  for (const auto& c : mesh_cases::RejectCases()) {
    SCOPED_TRACE(c.name);
    WriteFile(root.DataFile(), kPrevious);
    WriteFile(input, c.file);
    auto run = RunConverter({input.string()}, root);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("\n*** Warning: " + c.warning + "\n*** Warning: Possible File Corruption\n"), std::string::npos);
    EXPECT_EQ(run.err, RejectionErr(input.string(), run.out));
    EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
    EXPECT_TRUE(root.StrayFiles().empty());
  }
}

// The report goes nowhere once its reader is gone; the conversion goes on
// and commits, but the run says the report was lost and fails.
TEST(Driver, ClosedStandardOutputDoesNotStopTheConversion) {
  ScratchRoot root;
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  auto run = RunConverter({input.string()}, root, [] {
    int ends[2];
    if (pipe(ends) != 0) _exit(99);
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
  });
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "\tcannot write the report to standard output: Broken pipe\n");
  EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
}

// Descriptors closed at start are taken by /dev/null, so neither the input
// nor the data file becomes standard output: the report (well over the 8 KiB
// a stream buffers) cannot reach the data file.
TEST(Driver, ClosedStandardDescriptorsAreNeverUsedForFiles) {
  ScratchRoot root;
  WriteFile(root.DataFile(), kPrevious);
  tds::Bytes objects;
  for (int i = 0; i < 60; ++i)
    tds::Append(objects, tds::Object("Object number " + std::to_string(i), fixtures::TriangleVertices(),
                                     fixtures::TriangleFaces()));
  const tds::Bytes file = tds::Chunk(tds::kMain, objects);
  const fs::path input = root.Path() / "sixty.3ds";
  WriteFile(input, file);
  for (const std::vector<int>& closed : {std::vector<int>{0, 1}, std::vector<int>{0, 1, 2}, std::vector<int>{1}}) {
    SCOPED_TRACE(closed.size());
    auto run = RunConverter({input.string()}, root, [&] {
      for (int fd : closed) close(fd);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(SameText(ReadFile(root.DataFile()), Convert(file).data));
    EXPECT_EQ(CheckDataFile(ReadFile(root.DataFile())), "");
    EXPECT_TRUE(root.StrayFiles().empty());
  }
}

// The root is outside input: no shell may ever see it.
TEST(Driver, ViewerIsStartedWithoutAShell) {
  ScratchRoot root("it's a \"root\"; touch pwned; $(touch pwned2)");
  InstallViewer(root);
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  auto run = RunConverter({input.string()}, root);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
  EXPECT_TRUE(ViewerRan(root));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

}  // namespace

namespace {

// A mesh at the tables' limits: every vertex and face entry is used.
tds::Bytes LimitObject(const std::string& name) {
  constexpr uint32_t kCount = 65535;
  std::vector<tds::Vertex> vertices(kCount);
  for (uint32_t i = 0; i < kCount; ++i) vertices[i] = {float(i % 256), float(i / 256), float(i % 7) * 0.5f};
  std::vector<tds::Face> faces(kCount);
  for (uint32_t i = 0; i < kCount; ++i)
    faces[i] = {uint16_t(i), uint16_t((i + 1) % kCount), uint16_t((i + 256) % kCount)};
  return tds::Object(name, vertices, faces);
}

// A file of `count` copies of `object`, written piece by piece: a child's
// peak memory counts what it was forked with, so the test holds one copy.
void WriteObjects(const fs::path& path, const tds::Bytes& object, uint32_t count) {
  const tds::Bytes settings = tds::Cat(tds::Chunk(tds::kMeshVersion, tds::U32(3)), tds::Chunk(tds::kMasterScale, tds::F32(1.0f)));
  const tds::Bytes version = tds::Chunk(tds::kVersion, tds::U32(3));
  const uint32_t editor = uint32_t(6 + settings.size() + size_t{count} * object.size());
  const tds::Bytes head = tds::Cat(tds::U16(tds::kMain), tds::U32(uint32_t(6 + version.size() + editor)), version,
                                   tds::U16(tds::kEditor), tds::U32(editor), settings);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  for (uint32_t i = 0; i < count; ++i) out.write(reinterpret_cast<const char*>(object.data()), std::streamsize(object.size()));
  ASSERT_TRUE(out.good());
}

// Peak resident memory of one conversion, in KiB.
long PeakKiB(const fs::path& input, const ScratchRoot& root) {
  const pid_t pid = StartConverter({input.string()}, root.Path(), root.Path() / "stdout.txt",
                                   root.Path() / "stderr.txt");
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

// Memory is fixed: a mesh at the limits fills every table, and more such
// meshes reuse them; an input large enough to be converted on several cores
// adds the threads and their pieces once. Sanitizers add shadow memory, so
// the bound is only checked without them.
TEST(Driver, PeakMemoryIsFixedWhateverTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "peak memory is not meaningful under AddressSanitizer";
#endif
  ScratchRoot root;
  const fs::path one = root.Path() / "one.3ds", four = root.Path() / "four.3ds", twelve = root.Path() / "twelve.3ds";
  const tds::Bytes object = LimitObject("A");
  WriteObjects(one, object, 1);
  WriteObjects(four, object, 4);
  WriteObjects(twelve, object, 12);
  const long limit = PeakKiB(one, root);
  const long pooled = PeakKiB(four, root);
  const long more = PeakKiB(twelve, root);
  ASSERT_GT(limit, 0);
  ASSERT_GT(pooled, 0);
  ASSERT_GT(more, 0);
  EXPECT_LE(limit, 16 * 1024) << "peak of one mesh at the limits, KiB";
  EXPECT_LE(pooled, 16 * 1024) << "peak of four such meshes, on every core, KiB";
  EXPECT_LE(more, pooled + 512) << "twelve such meshes need no more memory than four";
}
