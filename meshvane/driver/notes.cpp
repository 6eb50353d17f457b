#include "meshvane/driver/notes.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "meshvane/driver/shown_text.h"

namespace meshvane {
namespace {

std::string Faces(uint64_t faces) { return std::to_string(faces) + (faces == 1 ? " face" : " faces"); }

}  // namespace

void NoteIgnoredArguments(int argc, char** argv) {
  if (argc <= 2) return;
  const int ignored = argc - 2;
  std::cerr << "\tignored " << ignored << (ignored == 1 ? " argument" : " arguments") << " after " << ShownOnError(argv[1])
            << ": a run converts one file (meshvane --help shows batch use)\n";
}

void NoteIfNo3dsFile(const char* path, bool mainChunkFirst, uint64_t faces) {
  if (mainChunkFirst) return;
  std::cerr << "\t" << ShownOnError(path) << " does not look like a 3DS file (it does not begin with a Main Chunk, 0x4D4D); ";
  if (faces == 0) {
    std::cerr << "the model is empty\n";
  } else {
    std::cerr << Faces(faces) << (faces == 1 ? " was" : " were") << " found in it all the same\n";
  }
}

void NoteRejection(const std::string& warning) {
  if (!warning.empty()) std::cerr << "\t" << ShownOnError(warning) << "\n";
}

void NoteWhereTheDataWent(const std::string& dataFile, uint64_t faces) {
  if (ErrorIsTerminal()) std::cerr << "\tthe data file " << ShownOnError(dataFile) << " holds " << Faces(faces) << "\n";
}

}  // namespace meshvane
