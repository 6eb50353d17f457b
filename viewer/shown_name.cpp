/*
 * Cuts a model's source down to what follows its last slash.
 */
#include "viewer/shown_name.h"

namespace viewer {

std::string ModelName(const Model& model, const std::string& dataFile) {
  if (model.source.empty()) return dataFile;
  const size_t slash = model.source.rfind('/');
  const std::string name = slash == std::string::npos ? model.source : model.source.substr(slash + 1);
  // A source like "a/b/" leaves nothing there, so it stays whole.
  return name.empty() ? model.source : name;
}

}  // namespace viewer
