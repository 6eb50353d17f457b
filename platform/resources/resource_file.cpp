/*
 * Turns a text definition of resource attributes into a list of Attribute values, packs such a
 * list into a byte blob and unpacks it again, copies a named section out of an ELF image, and
 * prints a list for reading. The Attribute list is the common form: ParseDefinition and UnpackBlob
 * produce it, PackBlob and Describe consume it. Version data has its own fixed layout inside an
 * attribute's bytes, so PackAppVersion and UnpackAppVersion must change together, as must PackBlob
 * and UnpackBlob. Nothing is kept between calls, and the functions that can fail return false.
 */
#include "platform/resources/resource_file.h"

#include <elf.h>

#include <cstring>
#include <map>
#include <sstream>

namespace platform::resources {
namespace {

// Lowest byte first whatever the host's byte order: 258 is stored as 2, 1, 0, 0. GetU32 reads the
// same order.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool GetU32(const std::vector<uint8_t>& in, size_t& at, uint32_t& v) {
  // Testing `at` first keeps the subtraction from wrapping below zero. On failure neither `at` nor
  // `v` has changed.
  if (at > in.size() || in.size() - at < 4) return false;
  v = uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
  at += 4;
  return true;
}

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
      // The closing quote must be the same character as the opening one, so each kind can hold the
      // other. There are no escapes, and "" gives an empty word.
      size_t end = line.find(c, i + 1);
      if (end == std::string::npos) return false;
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // A # ends a bare word even without a space before it: a#b gives the word a and the rest is
      // comment. A quote inside a bare word is an ordinary character.
      size_t end = line.find_first_of(" \t\r#", i);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool ToU32(const std::string& word, uint32_t& value) {
  // Nine digits at most, so the largest value, 999999999, fits 32 bits and stoul has nothing to
  // throw on.
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  value = uint32_t(std::stoul(word));
  return true;
}

// Highest byte first, so 0x41424344 reads "ABCD".
std::string FourCC(uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(type >> shift));
  return s;
}

}  // namespace

// Five 32-bit fields, then two zero-padded texts of 64 and 256 bytes: 20 + 64 + 256 = 340 bytes.
std::vector<uint8_t> PackAppVersion(const AppVersion& v) {
  std::vector<uint8_t> out;
  for (uint32_t field : {v.major, v.middle, v.minor, v.variety, v.internal}) PutU32(out, field);
  auto text = [&](const std::string& s, size_t room) {
    // The last byte of the room is 0 even when the text is too long, so a room of 64 keeps at most
    // 63 characters.
    for (size_t i = 0; i < room; ++i) out.push_back(i < s.size() && i + 1 < room ? uint8_t(s[i]) : 0);
  };
  text(v.shortInfo, 64);
  text(v.longInfo, 256);
  return out;
}

bool UnpackAppVersion(const std::vector<uint8_t>& data, AppVersion& v) {
  // This one test stands in for bounds checks on the reads below, whose results are ignored, so
  // kAppVersionSize has to match the layout PackAppVersion writes.
  if (data.size() != kAppVersionSize) return false;
  size_t at = 0;
  for (uint32_t* field : {&v.major, &v.middle, &v.minor, &v.variety, &v.internal}) GetU32(data, at, *field);
  auto text = [&](size_t room) {
    std::string s;
    for (size_t i = 0; i < room && data[at + i] != 0; ++i) s.push_back(char(data[at + i]));
    // Moves on by the whole room, not by the text's length, so the long text is read from byte 84
    // however short the first one is.
    at += room;
    return s;
  };
  v.shortInfo = text(64);
  v.longInfo = text(256);
  return true;
}

// Stops at the first bad line, with its number in `error`; `attributes` then still holds what was
// parsed before it.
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
        // The 16 words are the keyword, the name, five key and number pairs from w[2] to w[11],
        // then short, its text, long and its text. The keys must come in this order.
        if (w[2 + 2 * k] != keys[k] || !ToU32(w[3 + 2 * k], *fields[k])) return fail(std::string("bad ") + keys[k]);
      }
      if (w[12] != "short" || w[14] != "long") return fail("expected short \"...\" long \"...\"");
      // One less than each room in PackAppVersion, which would otherwise cut the text silently to
      // fit its terminator.
      if (w[13].size() > 63 || w[15].size() > 255) return fail("version text too long");
      v.shortInfo = w[13];
      v.longInfo = w[15];
      attributes.push_back({w[1], kVersionInfoType, PackAppVersion(v)});
    } else if (w[0] == "palette" && w.size() == 3 && w[1].size() == 1) {
      uint32_t index = 0;
      if (!ToU32(w[2], index) || index > 255) return fail("palette index must be 0 to 255");
      // Applies to the icons that follow, and a later line for the same character replaces it. A
      // space or # as the character has to be quoted to get through Words.
      palette[w[1][0]] = uint8_t(index);
    } else if (w[0] == "icon" && w.size() == 3) {
      uint32_t size = 0;
      if (!ToU32(w[2], size) || (size != 16 && size != 32)) return fail("icons are 16 or 32 pixels square");
      Attribute a{w[1], size == 32 ? kLargeIconType : kMiniIconType, {}};
      // Rows come raw from the same stream, not through Words, so spaces, quotes and # are pixels
      // here, and a trailing blank or carriage return makes a row too long.
      for (uint32_t row = 0; row < size; ++row) {
        ++number;
        if (!std::getline(lines, line)) return fail("icon ends early");
        if (line.size() != size) return fail("icon row must be " + std::to_string(size) + " characters");
        for (char c : line) {
          // find rather than [], which would add the unknown character with index 0 instead of
          // reporting it.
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

// A 12-byte head (mark, format, count), then for each attribute the name's size, name, type, data
// size and data, without padding. A one-letter name with 2 data bytes takes 4 + 1 + 4 + 4 + 2 = 15
// bytes.
std::vector<uint8_t> PackBlob(const std::vector<Attribute>& attributes) {
  std::vector<uint8_t> blob = {'M', 'V', 'R', 'S'};
  PutU32(blob, 1);
  PutU32(blob, uint32_t(attributes.size()));
  for (const Attribute& a : attributes) {
    PutU32(blob, uint32_t(a.name.size()));
    blob.insert(blob.end(), a.name.begin(), a.name.end());
    PutU32(blob, a.type);
    PutU32(blob, uint32_t(a.data.size()));
    blob.insert(blob.end(), a.data.begin(), a.data.end());
  }
  return blob;
}

bool UnpackBlob(const std::vector<uint8_t>& blob, std::vector<Attribute>& attributes, std::string& error) {
  attributes.clear();
  size_t at = 4;
  uint32_t version = 0, count = 0;
  // The size test comes first so that memcmp has four bytes to look at; `at` starts just past
  // them.
  if (blob.size() < 12 || std::memcmp(blob.data(), "MVRS", 4) != 0 || !GetU32(blob, at, version) || version != 1 ||
      !GetU32(blob, at, count)) {
    error = "not a resource blob of format 1";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Attribute a;
    uint32_t nameSize = 0, dataSize = 0;
    // `at` never passes the end, so the subtraction cannot wrap, and a size larger than what
    // remains is refused before any copy. A count that is too high ends here too.
    if (!GetU32(blob, at, nameSize) || blob.size() - at < nameSize) {
      error = "attribute name cut off";
      return false;
    }
    a.name.assign(blob.begin() + long(at), blob.begin() + long(at + nameSize));
    at += nameSize;
    if (!GetU32(blob, at, a.type) || !GetU32(blob, at, dataSize) || blob.size() - at < dataSize) {
      error = "attribute data cut off";
      return false;
    }
    a.data.assign(blob.begin() + long(at), blob.begin() + long(at + dataSize));
    at += dataSize;
    attributes.push_back(std::move(a));
  }
  return true;
}

// Gives the first section called `name`; `contents` is written only on success.
bool FindElfSection(const std::vector<uint8_t>& elf, const std::string& name, std::vector<uint8_t>& contents) {
  Elf64_Ehdr header;
  if (elf.size() < sizeof header) return false;
  // Copied out rather than cast in place, since the bytes need not be aligned for the structure.
  std::memcpy(&header, elf.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  auto section = [&](size_t index, Elf64_Shdr& out) {
    const uint64_t offset = header.e_shoff + index * sizeof(Elf64_Shdr);
    if (offset > elf.size() || elf.size() - offset < sizeof out) return false;
    std::memcpy(&out, elf.data() + offset, sizeof out);
    return true;
  };
  Elf64_Shdr names;
  // The section that holds the names of all the others; sh_name below is an offset into it.
  if (!section(header.e_shstrndx, names)) return false;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!section(i, s)) return false;
    const uint64_t nameAt = names.sh_offset + s.sh_name;
    // A name outside the image only rules out this section, while a section header outside it ends
    // the search.
    if (nameAt >= elf.size()) continue;
    const char* candidate = reinterpret_cast<const char*>(elf.data() + nameAt);
    // strnlen stops at the image's end, so a name without a terminator is not read past it.
    if (std::string(candidate, strnlen(candidate, elf.size() - nameAt)) != name) continue;
    if (s.sh_offset > elf.size() || elf.size() - s.sh_offset < s.sh_size) return false;
    contents.assign(elf.begin() + long(s.sh_offset), elf.begin() + long(s.sh_offset + s.sh_size));
    return true;
  }
  return false;
}

std::string Describe(const std::vector<Attribute>& attributes) {
  std::ostringstream out;
  for (const Attribute& a : attributes) {
    out << a.name << "  type '" << FourCC(a.type) << "'  " << a.data.size() << " bytes\n";
    if (a.type == kMimeStringType) {
      // Leaves out the terminator that ParseDefinition stores; empty data has no last byte to
      // drop.
      out << "  \"" << std::string(a.data.begin(), a.data.end() - (a.data.empty() ? 0 : 1)) << "\"\n";
    } else if (a.type == kVersionInfoType) {
      AppVersion v;
      if (UnpackAppVersion(a.data, v)) {
        out << "  version " << v.major << "." << v.middle << "." << v.minor << "  variety " << v.variety
            << "  internal " << v.internal << "\n  short \"" << v.shortInfo << "\"\n  long \"" << v.longInfo << "\"\n";
      }
    } else if (a.type == kLargeIconType || a.type == kMiniIconType) {
      const size_t side = a.type == kLargeIconType ? 32 : 16;
      // One character per palette index in use, in order of first use.
      const std::string symbols = ".#o+*=%@:-x&$";
      std::map<uint8_t, char> legend;
      for (uint8_t index : a.data) {
        if (!legend.count(index)) {
          // The size is taken before the new entry is added, so the first index gets '.'. Index
          // 255 is blank but still uses up a place: 255, 7, 3 become ' ', '#', 'o'. From the 13th
          // entry on, the others share '$'.
          legend[index] = index == 255 ? ' ' : symbols[std::min(legend.size(), symbols.size() - 1)];
        }
      }
      out << "  " << side << " x " << side << ", palette:";
      for (auto [index, c] : legend) out << "  '" << c << "' = " << int(index);
      out << "\n";
      // Bounded by the data and not by `side`, so an icon with too few or too many bytes is still
      // drawn, with a short last row or extra rows.
      for (size_t y = 0; y * side < a.data.size(); ++y) {
        out << "  |";
        for (size_t x = 0; x < side && y * side + x < a.data.size(); ++x) out << legend[a.data[y * side + x]];
        out << "|\n";
      }
    }
  }
  return out.str();
}

}  // namespace platform::resources
