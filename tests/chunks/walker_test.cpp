/*
 * Converts small files built in memory and compares the result code and the report text of the
 * chunk walk. One test takes a complete example, one runs a table of endings, value checks and
 * malformed chunks, and one a very long object name. The expected reports are written out in full
 * in the first two, so a missing, extra or reordered line fails as well as a wrong one.
 */
#include <gtest/gtest.h>

#include "tests/support/convert.h"
#include "tests/support/fixtures.h"

namespace {

using namespace tds;
using testing_support::Convert;

// Ends the report of each table case whose structure is broken. The cases refused for a low
// version also give result 1, but without this line.
const std::string kCorruption = "*** Warning: Possible File Corruption\n";

TEST(Walker, WorkedExampleReport) {
  Bytes file = fixtures::WorkedExample();
  // The lengths in the report nest: the object's 278 bytes are a 6-byte header, 4 bytes for "Box"
  // and its zero, and the mesh's 268. A vertex array of 104 is 6 for the header, 2 for the count
  // and 8 * 12 for the vertices. Not everything gets a line: the version and editor chunks with
  // the main header make 320 of the 360 bytes.
  ASSERT_EQ(file.size(), 360u);
  auto run = Convert(file);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.report,
            "\nMain Chunk - 0x4D4D: 360 bytes\n"
            "\n\t3DS Version - 0x0002: 10 bytes - Version: 3.0\n"
            "\n\t3D Editor Chunk - 0x3D3D: 304 bytes\n"
            "\n\t\tMesh Version - 0x3D3E: 10 bytes - Version: 3.0\n"
            "\n\t\tMaster Scale - 0x0100: 10 bytes - 1 units/inch\n"
            "\n\tBox - Named Object - 0x4000: 278 bytes\n"
            "\n\t\tTriangular Mesh - 0x4100: 268 bytes\n"
            "\n\t\t\tVertex Array - 0x4110: 104 bytes -  8 entries\n\n"
            "\n\t\t\tFace Array - 0x4120: 104 bytes -  12 entries\n\n"
            "\n");
}

// A whole file of `inner` chunks under a Main Chunk of the right length.
Bytes InMain(const Bytes& inner) { return Chunk(kMain, inner); }

// One input and what its conversion must give; the name only labels a failure.
struct WalkCase {
  const char* name;
  // May be empty or break off anywhere, since the stated lengths need not match the bytes.
  Bytes file;
  // 0 when the walk reaches an accepted end, 1 when it stops on a warning.
  int result;
  std::string report;  // the whole report
};

// Chunk states the length that its content really has, while ChunkWithLength states the given one,
// true or not. In "main one byte too long" the header says 12 but only 6 + 4 + 1 = 11 bytes follow
// from its start. InMain puts a 6-byte header in front, so the first inner chunk is at offset 6,
// the offset named in the warnings.
std::vector<WalkCase> WalkCases() {
  // Adds 10 bytes but no report line, as its identifier is not one the report shows.
  const Bytes tail = Chunk(0x1234, U32(0));  // something to walk after a check
  // Some expected values need working out. The inner main chunk states 6 bytes and is checked
  // against the whole file's 18, so it fails. Version 0x80000000 passes because it counts as
  // unsigned. At offset 6, a length of 0xFFFFFFFB would lead to 1 in 32-bit arithmetic, before the
  // chunk's start, while 1000 simply leads past the end and is accepted. A cut-off value leaves
  // its chunk's line half written, hence the line break before the warning; a cut-off name leaves
  // no line, because the name would have opened it.
  return {
      {"empty input", {}, 0, ""},
      {"main header only", ChunkWithLength(kMain, 6), 0, "\nMain Chunk - 0x4D4D: 6 bytes\n"},
      {"main one byte too long", ChunkWithLength(kMain, 12, U32(0), Bytes{0}), 1,
       "\nMain Chunk - 0x4D4D: 12 bytes\n\n*** Warning: Size of file does not match Main Chunk\n" + kCorruption},
      {"main one byte too short", ChunkWithLength(kMain, 9, U32(0)), 1,
       "\nMain Chunk - 0x4D4D: 9 bytes\n\n*** Warning: Size of file does not match Main Chunk\n" + kCorruption},
      {"second main chunk deep inside", InMain(Chunk(kEditor, ChunkWithLength(kMain, 6))), 1,
       "\nMain Chunk - 0x4D4D: 18 bytes\n\n\t3D Editor Chunk - 0x3D3D: 12 bytes\n"
       "\nMain Chunk - 0x4D4D: 6 bytes\n\n*** Warning: Size of file does not match Main Chunk\n" +
           kCorruption},
      {"version 2", InMain(Cat(Chunk(kVersion, U32(2)), tail)), 1,
       "\nMain Chunk - 0x4D4D: 26 bytes\n\n\t3DS Version - 0x0002: 10 bytes - Version: 2.0\n"
       "\n*** Warning: This translator can only read 3DS files of version 3.0 and higher\n"
       "*** Warning: The version of the file you want to read is: 2\n"},
      {"version 0", InMain(Chunk(kVersion, U32(0))), 1,
       "\nMain Chunk - 0x4D4D: 16 bytes\n\n\t3DS Version - 0x0002: 10 bytes - Version: 0.0\n"
       "\n*** Warning: This translator can only read 3DS files of version 3.0 and higher\n"
       "*** Warning: The version of the file you want to read is: 0\n"},
      {"version with the top bit set", InMain(Chunk(kVersion, U32(0x80000000u))), 0,
       "\nMain Chunk - 0x4D4D: 16 bytes\n\n\t3DS Version - 0x0002: 10 bytes - Version: 2147483648.0\n"},
      {"mesh version 1 is only reported", InMain(Chunk(kMeshVersion, U32(1))), 0,
       "\nMain Chunk - 0x4D4D: 16 bytes\n\n\t\tMesh Version - 0x3D3E: 10 bytes - Version: 1.0\n"},
      {"master scale 0.5", InMain(Chunk(kMasterScale, F32(0.5f))), 0,
       "\nMain Chunk - 0x4D4D: 16 bytes\n\n\t\tMaster Scale - 0x0100: 10 bytes - 0.5 units/inch\n"},
      {"empty object name", InMain(Chunk(kNamedObject, Name(""))), 0,
       "\nMain Chunk - 0x4D4D: 13 bytes\n\n\t - Named Object - 0x4000: 7 bytes\n"},
      {"no main chunk and no version are walked all the same", Chunk(kTriMesh, Chunk(kEditor)), 0,
       "\n\t\tTriangular Mesh - 0x4100: 12 bytes\n\n\t3D Editor Chunk - 0x3D3D: 6 bytes\n"},
      // The surplus 6 bytes of this version chunk are read as the next header.
      {"surplus bytes of a version chunk are the next header", InMain(Chunk(kVersion, U32(3), Chunk(kEditor))), 0,
       "\nMain Chunk - 0x4D4D: 22 bytes\n\n\t3DS Version - 0x0002: 16 bytes - Version: 3.0\n"
       "\n\t3D Editor Chunk - 0x3D3D: 6 bytes\n"},
      // Length 4 puts the next header inside this one: id 0x0000 from its
      // length's top bytes, then a length of 6 that ends at the end.
      {"length below the header size moves the walk inside the header", InMain(Cat(ChunkWithLength(0x1234, 4), U32(6))),
       0, "\nMain Chunk - 0x4D4D: 16 bytes\n"},
      {"last chunk reaching past the end ends the walk", InMain(ChunkWithLength(0x1234, 1000)), 0,
       "\nMain Chunk - 0x4D4D: 12 bytes\n"},
      {"chunk ending exactly at the end", InMain(ChunkWithLength(0x1234, 10, U32(0))), 0,
       "\nMain Chunk - 0x4D4D: 16 bytes\n"},
      {"unknown chunk of length 0", InMain(ChunkWithLength(0xABCD, 0)), 1,
       "\nMain Chunk - 0x4D4D: 12 bytes\n\n*** Warning: Chunk 0xABCD at offset 6 has length 0, which does not lead "
       "past its own start\n" + kCorruption},
      {"unknown chunk whose length wraps", InMain(ChunkWithLength(0xABCD, 0xFFFFFFFBu)), 1,
       "\nMain Chunk - 0x4D4D: 12 bytes\n\n*** Warning: Chunk 0xABCD at offset 6 has length 4294967291, which does "
       "not lead past its own start\n" + kCorruption},
      {"header cut off after 1 byte", InMain(Bytes{0x34}), 1,
       "\nMain Chunk - 0x4D4D: 7 bytes\n\n*** Warning: Chunk header at offset 6 is cut off by the end of the file: "
       "it needs 6 bytes, 1 remain\n" + kCorruption},
      {"header cut off after 3 bytes", InMain(Bytes{0x34, 0x12, 0x06}), 1,
       "\nMain Chunk - 0x4D4D: 9 bytes\n\n*** Warning: Chunk header at offset 6 is cut off by the end of the file: "
       "it needs 6 bytes, 3 remain\n" + kCorruption},
      // Five bytes hold a whole known identifier and all but the top byte of
      // a length: still no header.
      {"header cut off after 5 bytes", InMain(Cat(U16(kEditor), Bytes{0x06, 0x00, 0x00})), 1,
       "\nMain Chunk - 0x4D4D: 11 bytes\n\n*** Warning: Chunk header at offset 6 is cut off by the end of the file: "
       "it needs 6 bytes, 5 remain\n" + kCorruption},
      {"version value cut off", InMain(Cat(U16(kVersion), U32(10), U16(3))), 1,
       "\nMain Chunk - 0x4D4D: 14 bytes\n\n\t3DS Version - 0x0002: 10 bytes - \n*** Warning: The version of chunk "
       "0x0002 at offset 6 is cut off by the end of the file: it needs 4 bytes, 2 remain\n" + kCorruption},
      {"mesh version value cut off", InMain(Cat(U16(kMeshVersion), U32(10))), 1,
       "\nMain Chunk - 0x4D4D: 12 bytes\n\n\t\tMesh Version - 0x3D3E: 10 bytes - \n*** Warning: The mesh version of "
       "chunk 0x3D3E at offset 6 is cut off by the end of the file: it needs 4 bytes, 0 remain\n" + kCorruption},
      {"master scale cut off", InMain(Cat(U16(kMasterScale), U32(10), Bytes{0, 0, 0x80})), 1,
       "\nMain Chunk - 0x4D4D: 15 bytes\n\n\t\tMaster Scale - 0x0100: 10 bytes - \n*** Warning: The master scale of "
       "chunk 0x0100 at offset 6 is cut off by the end of the file: it needs 4 bytes, 3 remain\n" + kCorruption},
      {"name without a zero byte", InMain(Cat(U16(kNamedObject), U32(20), Bytes{'B', 'o', 'x'})), 1,
       "\nMain Chunk - 0x4D4D: 15 bytes\n\n*** Warning: The name of Named Object chunk 0x4000 at offset 6 has no "
       "terminating zero byte before the end of the file\n" + kCorruption},
  };
}

TEST(Walker, EndingsChecksAndMalformedInput) {
  for (const WalkCase& c : WalkCases()) {
    // Names the case in any failure; the checks below do not stop the loop, so one run shows every
    // case that differs.
    SCOPED_TRACE(c.name);
    auto run = Convert(c.file);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.report, c.report);
  }
}

TEST(Walker, LongNameIsShownWhole) {
  const std::string name(3000, 'x');
  auto run = Convert(InMain(Chunk(kNamedObject, Name(name), Chunk(kEditor))));
  EXPECT_EQ(run.result, 0);
  // 3013 is 6 for the header, 3000 + 1 for the name and its zero, and 6 for the editor chunk
  // inside. Finding that chunk's line right after shows that the walk went on from the end of the
  // name.
  EXPECT_NE(run.report.find("\n\t" + name + " - Named Object - 0x4000: 3013 bytes\n\n\t3D Editor"), std::string::npos);
}

}  // namespace
