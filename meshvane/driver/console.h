// Standard output and standard error as the driver writes them. Output()
// takes the report and the driver's own lines, in a buffer of 8 KiB that
// goes out when full, on Flush() and before any message; Errors() takes the
// messages, each piece written at once, as std::cerr after std::cout did.
// Neither needs a static initialiser of the C++ streams.
#pragma once

#include "meshvane/io/text_writer.h"

namespace meshvane {

TextWriter& Output();
TextWriter& Errors();

}  // namespace meshvane
