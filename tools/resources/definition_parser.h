// The resource definition file (meshvane.rdef): mime_type, app_version,
// palette and icon lines parsed into attributes.
#pragma once

#include <string>
#include <vector>

#include "tools/resources/resource_file.h"

namespace resources {

// Parses a resource definition file. On failure returns false with `error`
// naming the line.
bool ParseDefinition(const std::string& text, std::vector<Attribute>& attributes, std::string& error);

}  // namespace resources
