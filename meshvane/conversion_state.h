// The conversion's shared state, all in one place: the input and its size,
// the data file, the latest object name, and the mesh tables with their
// counts. One process-wide instance, `shared`, lives for the whole run and
// nothing in it is allocated per mesh. The driver (or ConvertInMemory) opens
// the input with its size and attaches the data file; Translate() calls
// StartWalk() before its first chunk. Only entries below the counts are ever
// read, so the tables are never cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "meshvane/chunks/input_stream.h"
#include "meshvane/mesh/data_file.h"
#include "platform/memory.h"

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

// All of the conversion's large memory in one block aligned to a huge page,
// in whole huge pages but for the last half MiB: where the kernel allows,
// it backs a 2 MiB page at a time instead of faulting in 4 KiB pages, which
// costs the most of anything a mid-sized conversion does. The first huge
// page holds what every conversion uses (the buffers and `refs`), the rest
// the tables, whose prefixes a mesh fills (conversion_state.cpp says which
// parts get huge pages, and when).
inline constexpr size_t kHugePage = size_t{2} << 20;
struct alignas(kHugePage) ConversionMemory {
  TextOutput::Storage output;
  uint8_t input[InputStream::kBufferSize];
  uint32_t refs[kMaxVertices];  // how many corners name each vertex
  Vector vertexVect[kMaxVertices];
  Vector faceVect[kMaxFaces];
  Triangle face[kMaxFaces];
  Point3D vertex[kMaxVertices];
};
static_assert(offsetof(ConversionMemory, vertexVect) == kHugePage, "the buffers fill the first huge page");
extern ConversionMemory memory;

struct ConversionState {
  ConversionState();

  InputStream infile;     // read only through the readers (readers.h)
  uint32_t fileSize = 0;  // length of the input in bytes: the walk ends there
  TextOutput outfile;     // the teapot data file, written only by the mesh chunks
  std::string tempName;   // name of the most recent Named Object

  // The tables, fixed arrays at fixed addresses (in `memory`), so the
  // compiler's addressing in the normals' loops is as tight as for plain
  // arrays (measured by the normals benchmark).
  static constexpr Point3D (&vertex)[kMaxVertices] = memory.vertex;
  static constexpr Triangle (&face)[kMaxFaces] = memory.face;
  static constexpr Vector (&faceVect)[kMaxFaces] = memory.faceVect;        // unit normal of each face
  static constexpr Vector (&vertexVect)[kMaxVertices] = memory.vertexVect;  // mean of the normals of each vertex's corners
  uint32_t vertexCount = 0;         // of the latest Vertex Array
  uint32_t faceCount = 0;           // of the latest Face Array
  uint64_t facesWritten = 0;        // of every Face Array of the walk so far

  // Open `infile` on `fd`, a regular file, or on `bytes`, and set `fileSize`
  // to `size`: the one place the input's size is given, so the stream's end
  // and the walk's end are the same byte.
  void OpenInputFile(int fd, uint32_t size);
  void OpenInputMemory(const uint8_t* bytes, uint32_t size);

  // Begins a walk with no mesh and no name, so a Face Array before any Vertex
  // Array sees 0 vertices. Leaves the streams and `fileSize` alone.
  void StartWalk();

  // Backs the table entries below `count` before a mesh of that size fills
  // them: one call for each table's new pages instead of a fault per page.
  void PrepareVertices(uint32_t count);
  void PrepareFaces(uint32_t count);

 private:
  // Huge pages for the buffers from the first large input on, for the
  // tables from the first large mesh on; a small one touches too little of
  // them to gain from it.
  void AdviseHugeTables(uint32_t count);

  platform::PreparedPrefix vertexReady_, vertexVectReady_, faceReady_, faceVectReady_;
  bool buffersAdvised_ = false;
  bool tablesAdvised_ = false;
};

extern ConversionState shared;

}  // namespace meshvane
