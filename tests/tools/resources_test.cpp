/*
 * These tests check the resource attributes at each stage: embedded in the built executable,
 * printed by the dump tool, compiled into a blob, and parsed from definition text. The first three
 * run on real build products, whose paths come in as macros. They use readelf, objcopy and the
 * dump tool through the shell, keep their output in a scratch folder and read it back as bytes or
 * text. The definition test works in memory on small faulty texts.
 */
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"
#include "tools/resources/definition_parser.h"
#include "tools/resources/resource_file.h"

namespace {

using namespace resources;
using namespace testing_support;

// Gives the first attribute of that name, or null when there is none. The pointer reaches into
// `all`, so it holds only while that vector lives unchanged; callers assert it is not null before
// they read through it.
const Attribute* Find(const std::vector<Attribute>& all, const std::string& name) {
  for (const Attribute& a : all)
    if (a.name == name) return &a;
  return nullptr;
}

// The built executable carries every listed attribute, in a section that the
// standard tools see and extract.
TEST(Resources, BuiltExecutableCarriesTheAttributes) {
  ScratchRoot scratch("rsrc");
  const fs::path dumped = scratch.Path() / "section.rsrc";
  ASSERT_EQ(std::system(("readelf -S '" + std::string(MESHVANE_EXE) + "' | grep -q '\\.meshvane\\.rsrc'").c_str()), 0);
  // objcopy gets a second file name for its output because with one alone it would rewrite its
  // input, here the built executable the other tests also use. The copy itself is never read.
  ASSERT_EQ(std::system(("objcopy --dump-section .meshvane.rsrc='" + dumped.string() + "' '" + MESHVANE_EXE + "' '" +
                         (scratch.Path() / "copy").string() + "'")
                            .c_str()),
            0);
  const std::string bytes = ReadFile(dumped);
  std::vector<Attribute> all;
  std::string error;
  ASSERT_TRUE(UnpackBlob(std::vector<uint8_t>(bytes.begin(), bytes.end()), all, error)) << error;

  const Attribute* type = Find(all, "BEOS:TYPE");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->type, kMimeStringType);
  // The name has 34 characters; the explicit length of 35 takes in the literal's terminating NUL,
  // which is stored as part of the attribute. Without the length the string would stop before the
  // NUL and the comparison would fail.
  EXPECT_EQ(std::string(type->data.begin(), type->data.end()), std::string("application/x-vnd.Be-elfexecutable", 35));

  const Attribute* version = Find(all, "BEOS:APP_VERSION");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->type, kVersionInfoType);
  AppVersion v;
  ASSERT_TRUE(UnpackAppVersion(version->data, v));
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.middle, 0u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.variety, 2u);
  EXPECT_EQ(v.internal, 0u);
  EXPECT_EQ(v.shortInfo, "Meshvane");
  EXPECT_EQ(v.longInfo, "");

  const Attribute* large = Find(all, "BEOS:L:STD_ICON");
  const Attribute* mini = Find(all, "BEOS:M:STD_ICON");
  ASSERT_NE(large, nullptr);
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(large->type, kLargeIconType);
  // One byte a pixel: 32 x 32 makes 1024 bytes here, and 16 x 16 makes 256 for the mini icon.
  EXPECT_EQ(large->data.size(), 32u * 32u);
  EXPECT_EQ(mini->type, kMiniIconType);
  EXPECT_EQ(mini->data.size(), 16u * 16u);
  // Drawn, not blank: transparent around a motif.
  EXPECT_EQ(mini->data[0], 255);
  EXPECT_NE(std::count(mini->data.begin(), mini->data.end(), uint8_t(0)), 0);
}

TEST(Resources, DumpToolPrintsThemBack) {
  ScratchRoot scratch("rsrc");
  const fs::path listing = scratch.Path() / "listing";
  // The tool is given the executable itself, not an extracted section, so finding the section is
  // part of what is tested.
  ASSERT_EQ(std::system((std::string("'") + MESHVANE_RSRC_DUMP + "' '" + MESHVANE_EXE + "' > '" + listing.string() + "'")
                            .c_str()),
            0);
  const std::string text = ReadFile(listing);
  // Each piece is looked for on its own, so neither the order of the attributes nor the text
  // between them is fixed here. The byte counts agree with the first test: 35 with the NUL, 1024
  // and 256 for the icons.
  for (const char* expected : {"BEOS:TYPE  type 'MIMS'  35 bytes\n  \"application/x-vnd.Be-elfexecutable\"\n",
                               "BEOS:APP_VERSION  type 'APPV'  340 bytes\n  version 1.0.0  variety 2  internal 0\n"
                               "  short \"Meshvane\"\n  long \"\"\n",
                               "BEOS:L:STD_ICON  type 'ICON'  1024 bytes\n  32 x 32",
                               "BEOS:M:STD_ICON  type 'MICN'  256 bytes\n  16 x 16"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
}

// The section of the built executable is the blob the build compiled from
// the definition as it stands now, byte for byte, and both dump the same: an
// edited definition cannot leave an executable with the old attributes.
TEST(Resources, BuiltExecutableCarriesTheCurrentBlob) {
  ScratchRoot scratch("rsrc");
  const fs::path section = scratch.Path() / "section.rsrc";
  ASSERT_EQ(std::system(("objcopy --dump-section .meshvane.rsrc='" + section.string() + "' '" + MESHVANE_EXE + "' '" +
                         (scratch.Path() / "copy").string() + "'")
                            .c_str()),
            0);
  const std::string blob = ReadFile(MESHVANE_RSRC_BLOB);
  // ReadFile gives an empty string for a file it cannot open, so without this check two unreadable
  // files would pass as equal.
  ASSERT_FALSE(blob.empty());
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the binary
  // contents.
  EXPECT_TRUE(ReadFile(section) == blob) << "section " << ReadFile(section).size() << " bytes, blob " << blob.size();

  // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns the
  // listing. A failed run therefore goes on, and the check for an empty listing below still
  // applies.
  auto dump = [&](const std::string& file, const char* name) {
    const fs::path listing = scratch.Path() / name;
    EXPECT_EQ(std::system((std::string("'") + MESHVANE_RSRC_DUMP + "' '" + file + "' > '" + listing.string() + "'")
                              .c_str()),
              0);
    return ReadFile(listing);
  };
  const std::string fromExecutable = dump(MESHVANE_EXE, "executable.txt");
  EXPECT_FALSE(fromExecutable.empty());
  EXPECT_TRUE(SameText(fromExecutable, dump(MESHVANE_RSRC_BLOB, "blob.txt")));
}

TEST(Resources, DefinitionErrorsNameTheLine) {
  std::vector<Attribute> all;
  std::string error;
  // The first two lines are accepted, so the error falls on the third, whose row has 4 characters
  // where the icon's size asks for 16. Lines count from 1.
  EXPECT_FALSE(ParseDefinition("palette '.' 255\nicon \"X\" 16\n....\n", all, error));
  EXPECT_EQ(error, "line 3: icon row must be 16 characters");
  EXPECT_FALSE(ParseDefinition("palette 'a' 300\n", all, error));
  EXPECT_EQ(error, "line 1: palette index must be 0 to 255");
  EXPECT_FALSE(ParseDefinition("frobnicate\n", all, error));
  EXPECT_EQ(error, "line 1: unknown or incomplete definition \"frobnicate\"");
}

}  // namespace
