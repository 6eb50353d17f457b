// The one kind of file the viewer writes into or replaces at a name it did
// not just make: a regular file of the user's, with no other name. Anything
// else at such a name (a link, a FIFO, a device, another user's file, a
// hard link to a file elsewhere) may have been put there to make the viewer
// write where it should not.
#pragma once

#include <sys/stat.h>

#include <string>

namespace viewer {

// Empty when `info` (from fstat, or lstat of the name) is such a file;
// otherwise what it is instead, as "is a symbolic link".
std::string WhyNotOwnFile(const struct stat& info);

}  // namespace viewer
