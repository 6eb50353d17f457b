/*
 * Each function decides for itself whether there is anything to say, so the driver calls it
 * without a check of its own. Outside text goes through ShownOnError before it is printed, and
 * counts get their singular or plural here.
 */
#include "meshvane/driver/notes.h"

#include <cstdint>
#include <string>

#include "meshvane/driver/console.h"
#include "meshvane/driver/shown_text.h"

namespace meshvane {
namespace {

// Just 1 takes the singular; 0 gives "0 faces".
std::string Faces(uint64_t faces) { return std::to_string(faces) + (faces == 1 ? " face" : " faces"); }

}  // namespace

void NoteIgnoredArguments(int argc, char** argv) {
  if (argc <= 2) return;
  // The program and the input take up argv[0] and argv[1], so argc 4 gives 2 ignored arguments.
  const int ignored = argc - 2;
  Errors() << "\tignored " << ignored << (ignored == 1 ? " argument" : " arguments") << " after " << ShownOnError(argv[1])
           << ": a run converts one file (meshvane --help shows batch use)\n";
}

void NoteIfNo3dsFile(const char* path, bool mainChunkFirst, uint64_t faces) {
  if (mainChunkFirst) return;
  Errors() << "\t" << ShownOnError(path) << " does not look like a 3DS file (it does not begin with a Main Chunk, 0x4D4D); ";
  if (faces == 0) {
    Errors() << "the model is empty\n";
  } else {
    Errors() << Faces(faces) << (faces == 1 ? " was" : " were") << " found in it all the same\n";
  }
}

void NoteRejection(const std::string& warning) {
  if (!warning.empty()) Errors() << "\t" << ShownOnError(warning) << "\n";
}

void NoteWhereTheDataWent(const std::string& dataFile, uint64_t faces) {
  if (ErrorIsTerminal()) Errors() << "\tthe data file " << ShownOnError(dataFile) << " holds " << Faces(faces) << "\n";
}

}  // namespace meshvane
