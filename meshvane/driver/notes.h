// The driver's notes on standard error: one line each, for a person who
// would otherwise not learn where the data went, why a file was rejected,
// that a file is no 3DS file, or that arguments were dropped. Standard
// output, the report, is never touched, so it reads the same with or
// without them.
#pragma once

#include <cstdint>
#include <string>

namespace meshvane {

// `argv[2]` onwards, when there are any: a run converts one file.
void NoteIgnoredArguments(int argc, char** argv);

// After a walk that ended well: a file whose first chunk is no Main Chunk
// gets a line saying so (and whether anything came of it).
void NoteIfNo3dsFile(const char* path, bool mainChunkFirst, uint64_t faces);

// After "Unable to Translate file": the warning that rejected it.
void NoteRejection(const std::string& warning);

// After a successful run, only when standard error is a terminal (scripts
// see the same streams as without it): where the data file is and how many
// faces it holds.
void NoteWhereTheDataWent(const std::string& dataFile, uint64_t faces);

}  // namespace meshvane
