// The conversion's shared state, all in one place: the input and its size,
// the data file, the report, the latest object name, and the mesh tables
// with their counts. One process-wide instance, `shared`, lives for the whole
// run and nothing in it is allocated per mesh. Convert() (walk/convert.h)
// opens the input, attaches the data file and points the report; Translate()
// calls StartWalk() before its first chunk. Only entries below the counts are
// ever read, so the tables are never cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "meshvane/io/input_stream.h"
#include "meshvane/io/text_output.h"
#include "meshvane/io/text_writer.h"
#include "seam/seam.h"

namespace meshvane {

struct Point3D {
  float X, Y, Z;
};
// A Vertex Array's records are copied into the table as they stand.
static_assert(sizeof(Point3D) == 12);

struct Triangle {
  uint32_t A, B, C;
};

struct Vector {
  double X, Y, Z;
};

// One more than any 16-bit count or corner index can name, so no input can
// reach outside the tables.
inline constexpr uint32_t kMaxVertices = 65536;
inline constexpr uint32_t kMaxFaces = 65536;

// All of the conversion's large memory in one block, aligned so that a
// MemoryBacking can back it in whole 2 MiB pages where it pays (told where
// its parts lie by ConversionMemorySpans()): the buffers first, which every conversion uses, then the
// tables, whose prefixes a mesh fills.
// The text goes out half a buffer at a time (io/text_output.h); a writer
// that holds more pieces (a large data file's) is given two more halves,
// which lie past the tables: placed after the buffer, they moved the tables
// off their 2 MiB pages, and the city model took 1.4 ms longer, a mesh at
// the limits 2.3 ms (interleaved runs, the data file in tmpfs).
inline constexpr size_t kTextBufferSize = size_t{1} << 20;
inline constexpr size_t kTextPiece = kTextBufferSize / 2;
// The pieces a large mesh's text is formatted in, one per job of a round
// (io/line_pieces.h); only a mesh whose text fills more than two is split.
// Converted in memory on three cores, a mesh at the limits took 2.58 ms in
// pieces of 64 KiB, 2.21 ms in 128 KiB and 2.32 ms in 256 KiB.
inline constexpr size_t kPieceSize = size_t{128} << 10;
inline constexpr size_t kPieces = 16;
inline constexpr size_t kMemoryAlignment = size_t{2} << 20;
struct alignas(kMemoryAlignment) ConversionMemory {
  char output[kTextBufferSize];
  uint64_t indexTexts[kMaxVertices];  // the data file's texts of corner indices (mesh/data_file.cpp)
  uint8_t input[InputStream::kBufferSize];
  uint32_t cornerCounts[kMaxVertices];  // how many corners name each vertex
  Vector vertexVect[kMaxVertices];
  Vector faceVect[kMaxFaces];
  Triangle face[kMaxFaces];
  Point3D vertex[kMaxVertices];
  // Past the tables, in small pages and untouched unless a mesh is split or
  // the writer holds more than one piece.
  char pieces[kPieces][kPieceSize];
  char moreOutput[2][kTextPiece];
};
extern ConversionMemory memory;

// The text's buffers in the order they are taken.
inline char* const kTextBuffers[4] = {memory.output, memory.output + kTextPiece, memory.moreOutput[0],
                                      memory.moreOutput[1]};

// Where `memory` keeps its buffers and tables, for a MemoryBacking.
MemorySpans ConversionMemorySpans();

struct ConversionState {
  ConversionState()
      : infile(memory.input), outfile(kTextBuffers, 4, kTextPiece) {}

  InputStream infile;     // read only through the readers (chunks/readers.h)
  uint32_t fileSize = 0;  // length of the input in bytes: the walk ends there
  TextOutput outfile;     // the teapot data file, written only through mesh/data_file.h
  TextWriter* report = nullptr;        // the console report of the walk
  MemoryBacking* backing = nullptr;    // told of each mesh before it fills the tables
  TaskRunner* runner = nullptr;       // runs a large mesh's parts at once; none: in turn
  std::string tempName;   // name of the most recent Named Object

  // The tables, fixed arrays at fixed addresses (in `memory`), so the
  // compiler's addressing in the normals' loops is as tight as for plain
  // arrays (measured by the normals benchmark).
  static constexpr Point3D (&vertex)[kMaxVertices] = memory.vertex;
  static constexpr Triangle (&face)[kMaxFaces] = memory.face;
  static constexpr Vector (&faceVect)[kMaxFaces] = memory.faceVect;        // unit normal of each face
  static constexpr Vector (&vertexVect)[kMaxVertices] = memory.vertexVect;  // mean of the normals of each vertex's corners
  static constexpr uint32_t (&cornerCounts)[kMaxVertices] = memory.cornerCounts;  // corners naming each vertex
  uint32_t vertexCount = 0;         // of the latest Vertex Array
  uint32_t faceCount = 0;           // of the latest Face Array
  uint64_t facesWritten = 0;        // of every Face Array of the walk so far

  // Begins a walk with no mesh and no name, so a Face Array before any Vertex
  // Array sees 0 vertices. Leaves the streams and `fileSize` alone.
  void StartWalk();

  // Tells the backing, if any, that a mesh of this size comes next.
  void PrepareFor(uint32_t vertices, uint32_t faces) {
    if (backing != nullptr) backing->PrepareFor(vertices, faces);
  }
};

extern ConversionState shared;

}  // namespace meshvane
