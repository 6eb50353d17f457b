// The model the viewer shows: every block of a teapot data file, flattened
// into one vertex list and one triangle list. The grammar read is the one the
// converter writes, piece by piece as its mesh chunks come:
//   a Vertex Array writes its vertex count line, "N";
//   a Face Array writes the N vertex lines of the latest Vertex Array (none
//   before any), an empty line, its triangle count line and its triangle
//   lines.
// So a count line may follow another (a Vertex Array with no Face Array), the
// vertex lines may come again without a count line (a second Face Array), and
// a file may begin with an empty line (a Face Array before any Vertex Array).
// Parsing is strict within that: any other line is an error naming it. The
// file is read as a stream through a fixed buffer, each byte once, so time is
// linear in its size and memory holds the model's arrays and not its text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// What identifies one data file at its path: a conversion replaces it by
// rename, so a new file has a new inode; a rewrite in place a new size or
// modification time.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  long long modified = 0;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path`, or a default one when there is none.
FileStamp StampOf(const std::string& path);

struct Model {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex
  // Three per triangle, into the whole list. A triangle with a corner that
  // is infinite or not a number has no place to be drawn and is left out;
  // so is the second of the two lines the converter writes per face, which
  // is the first one again, started one corner later, and so is a triangle
  // met a short while before (the same corners in the same turn), which
  // would only be drawn over itself: a file of one triangle a million times
  // costs one.
  std::vector<uint32_t> indices;
  size_t blocks = 0;           // triangle parts (Face Arrays)
  uint64_t triangleLines = 0;  // as the file has them, drawn or not
  FileStamp stamp;             // of the file read, when read from a file
  std::string source;          // the input it was converted from (user.meshvane.source), if known

  size_t VertexCount() const { return positions.size() / 3; }
  size_t TriangleCount() const { return indices.size() / 3; }
  // What the user knows: the file holds two triangle lines per face.
  uint64_t FaceCount() const { return triangleLines / 2; }
  // The faces that are drawn: one triangle each.
  uint64_t DrawnFaceCount() const { return TriangleCount(); }
};

// The longest line a data file may hold; the longest a conversion writes,
// six numbers near the float limit, has about 300 characters.
inline constexpr size_t kLongestLine = 4096;

// How long a reader waits for a rewrite in place to end: the converter
// holds the file's exclusive lock (flock) while it copies, the reader a
// shared one while it reads, so it never sees a file half rewritten.
inline constexpr int kLockWaitMilliseconds = 5000;

// Reads the data file at `path`; on failure returns false with `error` as
// "line N: ..." or saying why the file cannot be read (or that it stayed
// locked for `lockWaitMilliseconds`).
bool ReadDataFile(const std::string& path, Model& model, std::string& error,
                  int lockWaitMilliseconds = kLockWaitMilliseconds);
// The same for a data file held in `text`.
bool ParseDataFile(const std::string& text, Model& model, std::string& error);

}  // namespace viewer
