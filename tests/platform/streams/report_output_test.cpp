// Standard output's sink under the driver's writer: every byte reaches the
// descriptor in order, whatever the sizes of the drains (a drain of one
// byte, a full buffer and one more, a flush between), and a failed write is
// kept with its errno.
#include <gtest/gtest.h>

#include "platform/streams/report_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "meshvane/io/text_writer.h"

namespace {

namespace fs = std::filesystem;

// All of `fd`'s file from its start.
std::string ReadBack(int fd) {
  std::string all;
  char chunk[4096];
  for (off_t at = 0;; at += off_t(sizeof chunk)) {
    const ssize_t n = pread(fd, chunk, sizeof chunk, at);
    if (n <= 0) break;
    all.append(chunk, size_t(n));
  }
  return all;
}

TEST(ReportOutput, EveryByteArrivesWhateverTheDrainSizes) {
  constexpr size_t kBuffer = 1 << 13;  // the driver's buffer for standard output
  struct Case {
    const char* name;
    std::vector<size_t> pieces;  // written in turn, each flushed when `flushEach`
    bool flushEach;
  } cases[] = {
      {"one byte, drained at the end", {1}, false},
      {"one byte, flushed", {1}, true},
      {"a full buffer, then one byte at the end", {kBuffer, 1}, false},
      {"a full buffer and one byte in one write", {kBuffer + 1}, false},
      {"one byte flushed between larger pieces", {100, 1, 100, 1}, true},
      {"two buffers and one byte", {2 * kBuffer + 1}, false},
      {"just under a buffer, then two bytes", {kBuffer - 1, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (fs::temp_directory_path() / "meshvane-report-XXXXXX").string();
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    unlink(path.c_str());
    std::string expected;
    platform::DescriptorOutput output(fd);
    {
      char buffer[kBuffer];
      meshvane::TextWriter out(output, buffer);
      for (size_t size : c.pieces) {
        std::string piece;
        for (size_t i = 0; i < size; ++i) piece.push_back(char('a' + (expected.size() + i) % 26));
        out << piece;
        if (c.flushEach) out.Flush();
        expected += piece;
      }
    }  // the last drain is the writer's destructor's
    EXPECT_EQ(output.Error(), 0);
    EXPECT_EQ(ReadBack(fd), expected);
    close(fd);
  }
}

TEST(ReportOutput, AFailedWriteIsKeptWithItsErrno) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  platform::DescriptorOutput output(full);
  char buffer[1 << 13];
  meshvane::TextWriter out(output, buffer);
  out << 'x';
  out.Flush();
  EXPECT_EQ(output.Error(), ENOSPC);
  EXPECT_EQ(out.Error(), ENOSPC);
  out << std::string(1 << 14, 'y');  // goes on being taken, and the first error stays
  out.Flush();
  EXPECT_EQ(output.Error(), ENOSPC);
  close(full);
}

}  // namespace
