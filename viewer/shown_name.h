// How the viewer names a model to a person: by the file name of the input it
// was converted from (the data file's user.meshvane.source), else by the
// data file's path. Raw: a title escapes it always, a message as its stream
// asks (shown_text.h).
#pragma once

#include <string>
#include <string_view>

#include "viewer/model.h"

namespace viewer {

std::string ModelName(const Model& model, const std::string& dataFile);

}  // namespace viewer
