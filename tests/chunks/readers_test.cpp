/*
 * Checks the little-endian readers, which take their input from the global shared.infile, and the
 * InputStream under them. The fixture opens a byte list in memory, and the tests compare both the
 * values read and the position left behind, at the end of the input too. The last test uses a real
 * file instead, to compare buffered reads and seeks with the bytes written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "meshvane/chunks/readers.h"
#include "tools/chunk_builder.h"

namespace meshvane {
namespace {

class ReadersTest : public ::testing::Test {
 protected:
  // The stream is given a pointer and a size, so the bytes are kept in the fixture while a test
  // reads them.
  void Use(tds::Bytes bytes) {
    bytes_ = std::move(bytes);
    shared.infile.OpenMemory(bytes_.data(), bytes_.size());
  }
  void TearDown() override { (void)shared.infile.Close(); }
  tds::Bytes bytes_;
};

TEST_F(ReadersTest, IntegersAreLittleEndian) {
  Use({0x10, 0x41, 0x68, 0x01, 0x00, 0x00, 0x68, 0x01, 0x01, 0x00});
  EXPECT_EQ(ReadInt(), 0x4110u);
  EXPECT_EQ(ReadLong(), 360u);
  // The bytes 68 01 01 00 make 0x00010168, so a reader that dropped the upper half would give 360
  // again.
  EXPECT_EQ(ReadLong(), 360u + 65536u);
  EXPECT_EQ(shared.infile.Tell(), 10u);
}

TEST_F(ReadersTest, FloatIsCopiedUnchanged) {
  Use({0x00, 0x00, 0x80, 0x3F, 0x33, 0x33, 0xC8, 0x42});
  EXPECT_EQ(ReadFloat(), 1.0f);
  // 33 33 C8 42 is 0x42C83333, the float nearest to 100.1, so exact comparison is right here.
  EXPECT_EQ(ReadFloat(), 100.1f);
}

TEST_F(ReadersTest, RecordsAreCopiedAsTheyStandAndFilledWithFFAtTheEnd) {
  Use({0x00, 0x00, 0x80, 0x3F, 0x05, 0x00, 0x09, 0x00, 0x41});
  uint8_t block[12];
  ReadRecords(block, 8);
  EXPECT_EQ(shared.infile.Tell(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 8), std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + 8));
  ReadRecords(block, 4);  // one byte left
  EXPECT_EQ(std::vector<uint8_t>(block, block + 4), (std::vector<uint8_t>{0x41, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(shared.infile.Tell(), 9u);
}

TEST_F(ReadersTest, PastTheEndEveryByteIsFFAndThePositionStays) {
  Use({0x41});
  EXPECT_EQ(ReadInt(), 0xFF41u);  // the one byte is the low byte
  EXPECT_EQ(shared.infile.Tell(), 1u);
  EXPECT_EQ(ReadLong(), 0xFFFFFFFFu);
  EXPECT_EQ(ReadChar(), 0xFF);
  EXPECT_EQ(shared.infile.Tell(), 1u);
}

TEST_F(ReadersTest, NamesOfEveryLengthAndTheNextReadAfterTheZero) {
  struct Case {
    // 4096 and 4097 lie on either side of the length that is kept.
    std::string name;
  } cases[] = {{"Box"}, {"Teapo"}, {"ElevenChars"}, {std::string(4096, 'n')}, {std::string(4097, 'n')},
                {std::string(300000, 'n')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    // The 0xBEEF behind the name is read correctly only if exactly the name and its zero byte were
    // consumed.
    Use(tds::Cat(tds::Name(c.name), tds::U16(0xBEEF)));
    EXPECT_EQ(ReadLongName(), kNameRead);
    // Only the first 4096 bytes are kept; the rest is consumed.
    EXPECT_EQ(shared.tempName, c.name.substr(0, 4096));
    // The string is shared by all reads, so a 300000-byte name must not make it grow with the
    // input.
    EXPECT_LE(shared.tempName.capacity(), 2 * 4096u);
    EXPECT_EQ(shared.infile.Tell(), c.name.size() + 1);
    EXPECT_EQ(ReadInt(), 0xBEEFu);
  }
}

TEST_F(ReadersTest, EmptyNameConsumesOneByte) {
  // A leftover value shows that an empty name clears the string instead of leaving it alone.
  shared.tempName = "old";
  Use({0x00, 0x42});
  EXPECT_EQ(ReadLongName(), kNameEmpty);
  EXPECT_EQ(shared.tempName, "");
  EXPECT_EQ(ReadChar(), 0x42);
}

TEST_F(ReadersTest, SecondNameReplacesTheFirst) {
  Use(tds::Cat(tds::Name("First"), tds::Name("Two")));
  ASSERT_EQ(ReadLongName(), kNameRead);
  ASSERT_EQ(ReadLongName(), kNameRead);
  EXPECT_EQ(shared.tempName, "Two");
}

TEST_F(ReadersTest, UnterminatedNameStopsAtTheEnd) {
  Use({'a', 'b', 'c'});
  EXPECT_EQ(ReadLongName(), kNameUnterminated);
  EXPECT_EQ(shared.tempName, "abc");
  EXPECT_EQ(shared.infile.Tell(), 3u);
}

// The file path reads through a fixed buffer; reads that straddle its refills
// and seeks back before it must see the same bytes as memory does.
TEST(InputStreamFile, MatchesTheBytesAcrossBufferRefillsAndSeeks) {
  std::string name = (std::filesystem::temp_directory_path() / "meshvane-input-XXXXXX").string();
  char* path = name.data();
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> bytes(700000);
  // i * 7 alone repeats every 256 bytes; i / 251 breaks that, so data from a wrong block shows.
  // Byte 0 is 0, byte 256 is 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);

  InputStream in;
  in.OpenFile(open(path, O_RDONLY), bytes.size());
  // The open descriptor keeps the file readable, and no name is left behind if an assertion ends
  // the test.
  unlink(path);
  // 13 bytes from 262140 cross 262144, and from 524287 they cross 524288; 699990 leaves only 10 to
  // read, and 100 goes far back.
  for (uint64_t start : {0ul, 262140ul, 262144ul, 524287ul, 699990ul, 100ul}) {
    SCOPED_TRACE(start);
    in.Seek(start);
    uint8_t block[13];
    size_t got = in.Read(block, sizeof block);
    size_t expect = std::min<size_t>(sizeof block, bytes.size() - start);
    ASSERT_EQ(got, expect);
    EXPECT_EQ(0, std::memcmp(block, bytes.data() + start, got));
    in.Seek(start + 1);
    EXPECT_EQ(in.Get(), bytes[start + 1]);
  }
  in.Seek(bytes.size());
  EXPECT_EQ(in.Get(), -1);
  // Seeking past the end is allowed; the next read reports the end.
  in.Seek(bytes.size() + 1000);
  EXPECT_EQ(in.Get(), -1);
  EXPECT_TRUE(in.Close());
}

}  // namespace
}  // namespace meshvane
