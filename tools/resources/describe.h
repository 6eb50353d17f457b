// The dump tool's listing of resource attributes.
#pragma once

#include <string>
#include <vector>

#include "tools/resources/resource_file.h"

namespace resources {

// A readable listing: names, types, sizes, the version fields and each icon
// drawn with one character per palette index.
std::string Describe(const std::vector<Attribute>& attributes);

}  // namespace resources
