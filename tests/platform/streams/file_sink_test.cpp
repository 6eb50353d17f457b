#include <gtest/gtest.h>

#include "platform/streams/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/streams/background_sync.h"
#include "tests/support/hardware_switch.h"

namespace {

using platform::BackgroundSync;
namespace fs = std::filesystem;

size_t Threads() {
  return size_t(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Pieces filled in turn in one buffer more than the sink holds, as the text
// writer fills them: each buffer is filled again as soon as the sink may no
// longer be reading it, while a thread may still be writing the others; the
// last piece follows at once. The file
// gets every piece whole and in order, and a text of one piece starts no
// thread.
TEST(FileSink, PiecesFilledInTurnReachTheFileWholeAndInOrder) {
  std::string path = (fs::temp_directory_path() / "meshvane-file-sink-XXXXXX").string();
  const int file = mkstemp(path.data());
  ASSERT_GE(file, 0);
  unlink(path.c_str());
  {
    platform::FileSink sink(file);
    const size_t before = Threads();
    ASSERT_TRUE(sink.Write("one piece\n", 10, true));
    EXPECT_TRUE(sink.Finish());
    EXPECT_EQ(Threads(), before);
  }
  ASSERT_EQ(ftruncate(file, 0), 0);
  ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
  constexpr size_t kPiece = 3 << 20;
  constexpr int kPieces = 8;
  std::vector<std::vector<char>> buffers;
  // The last piece is ready beforehand and follows the one before at once.
  const std::string last(1000, '$');
  std::string want;
  {
    platform::FileSink sink(file);
    // As the text writer takes them: one more than the sink holds, in turn,
    // and more as it comes to hold more (past 8 MiB).
    buffers.assign(platform::WriteBehind::kInHand + 1, std::vector<char>(kPiece));
    size_t ring = sink.PiecesHeld() + 1, current = 0;
    EXPECT_EQ(ring, 2u);
    for (int i = 0; i < kPieces; ++i) {
      std::vector<char>& buffer = buffers[current];
      for (size_t k = 0; k < kPiece; ++k) buffer[k] = char('a' + (size_t(i) * 7 + k % 4093) % 26);
      want.append(buffer.data(), kPiece);
      ASSERT_TRUE(sink.Write(buffer.data(), kPiece, false));
      ring = std::max(ring, sink.PiecesHeld() + 1);
      current = (current + 1) % ring;
    }
    EXPECT_EQ(ring, platform::WriteBehind::kInHand + 1);
    ASSERT_TRUE(sink.Write(last.data(), last.size(), true));
    want += last;
    EXPECT_TRUE(sink.Finish());
    EXPECT_EQ(sink.Error(), 0);
  }
  std::string got(want.size() + 1, '\0');
  ASSERT_EQ(pread(file, got.data(), got.size(), 0), ssize_t(want.size()));
  got.resize(want.size());
  EXPECT_TRUE(got == want);
  close(file);
}

// A write that fails on the thread fails the file: a later Write() says so
// (at the latest once the pieces in hand are written) and nothing more is
// written, and Finish() and Error() tell why. /dev/full
// refuses every write.
TEST(FileSink, AWriteFailedOnTheThreadFailsTheFile) {
  const int devFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devFull, 0);
  {
    platform::FileSink sink(devFull);
    const std::string piece(1 << 16, '7');
    EXPECT_TRUE(sink.Write(piece.data(), piece.size(), false));  // handed over
    // Pieces in hand may still be taken; once there is no room for more the
    // failure has been met, and a Write() says so.
    bool refused = false;
    for (size_t i = 0; i < sink.PiecesHeld() + 2 && !refused; ++i)
      refused = !sink.Write(piece.data(), piece.size(), false);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(sink.Write(piece.data(), piece.size(), true));
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(sink.Error(), ENOSPC);
  }
  close(devFull);
}

// Data that was written but could not be synced is no good file. /dev/null
// takes every write and refuses every sync.
TEST(FileSink, AFailedSyncWhileWritingFailsTheFile) {
  if (!BackgroundSync::Supported() || testing_support::ActsWithoutHardware()) GTEST_SKIP() << "no asynchronous sync in this kernel";
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  {
    platform::FileSink sink(devNull);
    const std::string piece(1 << 20, '7');
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(sink.Write(piece.data(), piece.size(), i == 5));
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(sink.Error(), EINVAL);
  }
  close(devNull);
}

}  // namespace
