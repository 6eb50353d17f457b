#include "viewer/shown_name.h"

namespace viewer {

std::string EscapeControls(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(c);
    } else {
      shown += "\\x";
      shown.push_back(kDigits[byte >> 4]);
      shown.push_back(kDigits[byte & 0xF]);
    }
  }
  return shown;
}

std::string ShownName(const Model& model, const std::string& dataFile) {
  if (model.source.empty()) return EscapeControls(dataFile);
  const size_t slash = model.source.rfind('/');
  const std::string name = slash == std::string::npos ? model.source : model.source.substr(slash + 1);
  return EscapeControls(name.empty() ? model.source : name);
}

}  // namespace viewer
