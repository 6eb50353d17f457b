// The dump tool's listing of resource attributes.
#pragma once

#include <string>
#include <vector>

#include "platform/resources/resource_file.h"

namespace platform::resources {

// A readable listing: names, types, sizes, the version fields and each icon
// drawn with one character per palette index.
std::string Describe(const std::vector<Attribute>& attributes);

}  // namespace platform::resources
