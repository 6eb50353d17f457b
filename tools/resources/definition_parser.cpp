#include "tools/resources/definition_parser.h"

#include <map>
#include <sstream>

namespace resources {
namespace {

// Splits a definition line into words; "quoted text" is one word without its
// quotes, 'c' one character, and # starts a comment.
bool Words(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"' || c == '\'') {
      size_t end = line.find(c, i + 1);
      if (end == std::string::npos) return false;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = line.find_first_of(" \t\r#", i);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool ToU32(const std::string& word, uint32_t& value) {
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  value = uint32_t(std::stoul(word));
  return true;
}

}  // namespace

bool ParseDefinition(const std::string& text, std::vector<Attribute>& attributes, std::string& error) {
  attributes.clear();
  std::map<char, uint8_t> palette;
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> w;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (!Words(line, w)) return fail("unterminated quote");
    if (w.empty()) continue;
    if (w[0] == "mime_type" && w.size() == 3) {
      Attribute a{w[1], kMimeStringType, std::vector<uint8_t>(w[2].begin(), w[2].end())};
      a.data.push_back(0);  // stored with its terminator
      attributes.push_back(std::move(a));
    } else if (w[0] == "app_version" && w.size() == 16) {
      AppVersion v;
      const char* keys[] = {"major", "middle", "minor", "variety", "internal"};
      uint32_t* fields[] = {&v.major, &v.middle, &v.minor, &v.variety, &v.internal};
      for (size_t k = 0; k < 5; ++k) {
        if (w[2 + 2 * k] != keys[k] || !ToU32(w[3 + 2 * k], *fields[k])) return fail(std::string("bad ") + keys[k]);
      }
      if (w[12] != "short" || w[14] != "long") return fail("expected short \"...\" long \"...\"");
      if (w[13].size() > 63 || w[15].size() > 255) return fail("version text too long");
      v.shortInfo = w[13];
      v.longInfo = w[15];
      attributes.push_back({w[1], kVersionInfoType, PackAppVersion(v)});
    } else if (w[0] == "palette" && w.size() == 3 && w[1].size() == 1) {
      uint32_t index = 0;
      if (!ToU32(w[2], index) || index > 255) return fail("palette index must be 0 to 255");
      palette[w[1][0]] = uint8_t(index);
    } else if (w[0] == "icon" && w.size() == 3) {
      uint32_t size = 0;
      if (!ToU32(w[2], size) || (size != 16 && size != 32)) return fail("icons are 16 or 32 pixels square");
      Attribute a{w[1], size == 32 ? kLargeIconType : kMiniIconType, {}};
      for (uint32_t row = 0; row < size; ++row) {
        ++number;
        if (!std::getline(lines, line)) return fail("icon ends early");
        if (line.size() != size) return fail("icon row must be " + std::to_string(size) + " characters");
        for (char c : line) {
          auto it = palette.find(c);
          if (it == palette.end()) return fail(std::string("character '") + c + "' has no palette entry");
          a.data.push_back(it->second);
        }
      }
      attributes.push_back(std::move(a));
    } else {
      return fail("unknown or incomplete definition \"" + w[0] + "\"");
    }
  }
  return true;
}

}  // namespace resources
