// The one rule for outside text on a terminal: what steers a terminal, or
// is no text at all, is shown as \xHH; every printable character of any
// script is shown as written.
#include "meshvane/io/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using meshvane::EscapeControls;
using meshvane::LineShownOn;
using meshvane::ShownOn;

TEST(TerminalText, EscapesWhatCouldSteerATerminalAndKeepsText) {
  struct Case {
    const char* what;
    std::string text, shown;
  };
  const Case cases[] = {
      {"printable ASCII", "a b~/.3ds", "a b~/.3ds"},
      {"C0: a zero byte, a tab, a line feed, ESC", std::string("a\0b\t\n\x1b[2J", 9), "a\\x00b\\x09\\x0a\\x1b[2J"},
      {"the last C0 and the first printable", "\x1f ", "\\x1f "},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"C1 as raw bytes: the first, CSI, the last", "\x80\x9b\x9f", "\\x80\\x9b\\x9f"},
      {"C1 in UTF-8: U+0080, U+009B, U+009F", "\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      {"just past C1: U+00A0, U+00FF", "\xc2\xa0\xc3\xbf", "\xc2\xa0\xc3\xbf"},
      {"valid UTF-8 of two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {"bytes that begin no sequence", "\xff\xfe\xc0\xc1\xf5", "\\xff\\xfe\\xc0\\xc1\\xf5"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf",
       "\\xc0\\xaf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf"},
      {"a surrogate and beyond U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80", "\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
      {"sequences cut off by a letter, then by the end", "\xe2\x82z\xf0\x9f\x98z\xe2\x82",
       "\\xe2\\x82z\\xf0\\x9f\\x98z\\xe2\\x82"},
      {"a bad byte, then a good sequence at once", "\xc3\xc3\xa9", "\\xc3\xc3\xa9"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(EscapeControls(test.text), test.shown);
    EXPECT_EQ(ShownOn(true, test.text), test.shown);
    EXPECT_EQ(ShownOn(false, test.text), test.text);  // a file or a pipe: every byte as it is
  }
}

// A message line keeps its own tabs and line end; a line end inside, from a
// path, cannot start a line of its own.
TEST(TerminalText, AMessageLineKeepsItsFrameOnly) {
  const std::string line = "\tcannot open /tmp/a\n\tforged\x1b[0m: No such file\n";
  EXPECT_EQ(LineShownOn(true, line), "\tcannot open /tmp/a\\x0a\\x09forged\\x1b[0m: No such file\n");
  EXPECT_EQ(LineShownOn(false, line), line);
  EXPECT_EQ(LineShownOn(true, "\t\tno line end\x9b"), "\t\tno line end\\x9b");
  EXPECT_EQ(LineShownOn(true, ""), "");
}

}  // namespace
