// How the viewer names a model to a person: by the file name of the input it
// was converted from (the data file's user.meshvane.source), else by the
// data file's path; control bytes escaped as \xHH, as the converter does.
#pragma once

#include <string>
#include <string_view>

#include "viewer/model.h"

namespace viewer {

std::string EscapeControls(std::string_view text);
// The model's name in a title or a message, escaped.
std::string ShownName(const Model& model, const std::string& dataFile);

}  // namespace viewer
