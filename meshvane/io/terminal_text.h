// Text from outside the program (a name from the input, a path, an argument,
// a variable's value, a reason built from them) as a terminal may show it.
// Both programs, the converter and its viewer, show outside text through
// this one rule. It is pure text: whether a stream is a terminal is for the
// caller to ask.
#pragma once

#include <string>
#include <string_view>

namespace meshvane {

// `text` with every byte that could steer a terminal written as "\xHH":
// C0 controls (0x00-0x1f), DEL (0x7f), C1 controls (U+0080-U+009F encoded
// in UTF-8, and the bytes 0x80-0x9f on their own) and every byte that is not
// part of valid UTF-8. Printable ASCII and valid UTF-8 beyond the C1 range
// stay as they are, so names in any script read as written.
std::string EscapeControls(std::string_view text);

// `text` as a stream shows it: escaped on a terminal, every byte as it is in
// a file or a pipe.
std::string ShownOn(bool terminal, std::string_view text);

// One message line of our own ("\t...\n") that carries outside text: on a
// terminal its leading tabs and its final line feed stay, and all between
// them is escaped, so no name inside can end the line or forge another.
std::string LineShownOn(bool terminal, std::string_view line);

}  // namespace meshvane
