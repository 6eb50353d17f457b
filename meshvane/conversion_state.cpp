#include "meshvane/conversion_state.h"

namespace meshvane {

ConversionMemory memory;
ConversionState shared;

namespace {

// The block's bytes in use (the alignment pads it to whole huge pages), and
// those of them in whole huge pages. The rest stays in small pages, so that a
// conversion that uses every table touches no more memory than with small
// pages alone.
constexpr size_t kUsed = offsetof(ConversionMemory, vertex) + sizeof(ConversionMemory::vertex);
constexpr size_t kInHugePages = kUsed / kHugePage * kHugePage;

// Backing a huge page costs about as much as 200 to 250 small ones, and now
// and then ten times that (measured on a virtual machine), so huge pages pay
// only where most of one is used: the buffers' from an input of this size on
// (its data file fills the 1 MiB buffer), the tables' from a mesh of this
// many vertices or faces on.
constexpr uint32_t kHugeBuffersFrom = 256 << 10;
constexpr uint32_t kHugeTablesFrom = 16384;

}  // namespace

ConversionState::ConversionState() : infile(memory.input), outfile(&memory.output) {
  platform::AdviseSmallPages(reinterpret_cast<char*>(&memory) + kInHugePages, kUsed - kInHugePages);
}

void ConversionState::AdviseHugeTables(uint32_t count) {
  if (count < kHugeTablesFrom || tablesAdvised_) return;
  tablesAdvised_ = true;
  platform::AdviseHugePages(reinterpret_cast<char*>(&memory) + kHugePage, kInHugePages - kHugePage);
}

void ConversionState::OpenInputFile(int fd, uint32_t size) {
  if (size >= kHugeBuffersFrom && !buffersAdvised_) {
    buffersAdvised_ = true;
    platform::AdviseHugePages(&memory, kHugePage);
  }
  infile.OpenFile(fd, size);
  fileSize = size;
}

void ConversionState::OpenInputMemory(const uint8_t* bytes, uint32_t size) {
  infile.OpenMemory(bytes, size);
  fileSize = size;
}

void ConversionState::StartWalk() {
  vertexCount = 0;
  faceCount = 0;
  facesWritten = 0;
  tempName.clear();
}

void ConversionState::PrepareVertices(uint32_t count) {
  AdviseHugeTables(count);
  vertexReady_.Extend(vertex, sizeof(Point3D) * count);
  vertexVectReady_.Extend(vertexVect, sizeof(Vector) * count);
}

void ConversionState::PrepareFaces(uint32_t count) {
  AdviseHugeTables(count);
  faceReady_.Extend(face, sizeof(Triangle) * count);
  faceVectReady_.Extend(faceVect, sizeof(Vector) * count);
}

}  // namespace meshvane
