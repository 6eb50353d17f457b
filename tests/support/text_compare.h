// Byte-for-byte comparison of large texts (reports, data files) whose failure
// message stays small: both sizes, the first differing line with its number,
// both versions of it cut to a few hundred bytes. Never the whole texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testing_support {

inline std::string ShownLine(const std::string& text, size_t start) {
  constexpr size_t kShown = 200;
  if (start >= text.size()) return "<end of text>";
  const size_t end = std::min(text.find('\n', start), text.size());
  std::string line = text.substr(start, std::min(end - start, kShown));
  if (end - start > kShown) line += "...";
  if (end == text.size()) line += "<no line feed>";
  return "\"" + line + "\"";
}

inline ::testing::AssertionResult SameText(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const size_t at = size_t(std::mismatch(got.begin(), got.begin() + long(std::min(got.size(), want.size())),
                                         want.begin())
                               .first -
                           got.begin());
  // Everything before `at` is the same in both, so is the line it starts.
  const size_t lastFeed = at == 0 ? std::string::npos : got.rfind('\n', at - 1);
  const size_t lineStart = lastFeed == std::string::npos ? 0 : lastFeed + 1;
  const size_t lineNumber = size_t(std::count(got.begin(), got.begin() + long(lineStart), '\n')) + 1;
  return ::testing::AssertionFailure() << "texts differ: " << got.size() << " bytes, expected " << want.size()
                                       << "; first difference at byte " << at << ", line " << lineNumber
                                       << ":\n  got      " << ShownLine(got, lineStart) << "\n  expected "
                                       << ShownLine(want, lineStart);
}

}  // namespace testing_support
