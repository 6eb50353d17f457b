// The report's stream: every byte reaches the descriptor in order, whatever
// the sizes of the drains (a drain of one byte, a full buffer and one more,
// a flush between), and a failed write is kept with its errno.
#include <gtest/gtest.h>

#include "platform/streams/report_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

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
  constexpr size_t kBuffer = 1 << 13;  // DescriptorOutput's buffer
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
    {
      platform::DescriptorOutput output(fd);
      std::ostream out(&output);
      for (size_t size : c.pieces) {
        std::string piece;
        for (size_t i = 0; i < size; ++i) piece.push_back(char('a' + (expected.size() + i) % 26));
        out << piece;
        if (c.flushEach) out.flush();
        expected += piece;
      }
      EXPECT_EQ(output.error(), 0);
    }  // the last drain is the destructor's
    EXPECT_EQ(ReadBack(fd), expected);
    close(fd);
  }
}

TEST(ReportOutput, AFailedWriteIsKeptWithItsErrno) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  platform::DescriptorOutput output(full);
  std::ostream out(&output);
  out << 'x';
  out.flush();
  EXPECT_EQ(output.error(), ENOSPC);
  out << std::string(1 << 14, 'y');  // goes on being taken, and the first error stays
  out.flush();
  EXPECT_EQ(output.error(), ENOSPC);
  close(full);
}

}  // namespace
