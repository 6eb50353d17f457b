// Where the conversion's memory block keeps its buffers and tables, told to
// the platform's page backing (platform/memory/page_backing.h), which knows nothing
// of the conversion's types.
#pragma once

#include "platform/memory/page_backing.h"

namespace meshvane {

platform::BlockLayout ConversionBlockLayout();

}  // namespace meshvane
