#include "tools/resources/describe.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace resources {
namespace {

std::string FourCC(uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(type >> shift));
  return s;
}

}  // namespace

std::string Describe(const std::vector<Attribute>& attributes) {
  std::ostringstream out;
  for (const Attribute& a : attributes) {
    out << a.name << "  type '" << FourCC(a.type) << "'  " << a.data.size() << " bytes\n";
    if (a.type == kMimeStringType) {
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
          legend[index] = index == 255 ? ' ' : symbols[std::min(legend.size(), symbols.size() - 1)];
        }
      }
      out << "  " << side << " x " << side << ", palette:";
      for (auto [index, c] : legend) out << "  '" << c << "' = " << int(index);
      out << "\n";
      for (size_t y = 0; y * side < a.data.size(); ++y) {
        out << "  |";
        for (size_t x = 0; x < side && y * side + x < a.data.size(); ++x) out << legend[a.data[y * side + x]];
        out << "|\n";
      }
    }
  }
  return out.str();
}

}  // namespace resources
