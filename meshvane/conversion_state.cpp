#include "meshvane/conversion_state.h"

namespace meshvane {

ConversionMemory memory;
ConversionState shared;

ConversionState::ConversionState() : infile(memory.input), outfile(&memory.output) {
  // Not sizeof memory: the alignment pads the block to whole huge pages,
  // and the last half MiB stays in small pages, so that a conversion that
  // uses every table touches no more memory than with small pages alone.
  platform::AdviseHugePages(&memory, offsetof(ConversionMemory, vertex) + sizeof memory.vertex);
}

void ConversionState::OpenInputFile(int fd, uint32_t size) {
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
  tempName.clear();
}

void ConversionState::PrepareVertices(uint32_t count) {
  vertexReady_.Extend(vertex, sizeof(Point3D) * count);
  vertexVectReady_.Extend(vertexVect, sizeof(Vector) * count);
}

void ConversionState::PrepareFaces(uint32_t count) {
  faceReady_.Extend(face, sizeof(Triangle) * count);
  faceVectReady_.Extend(faceVect, sizeof(Vector) * count);
}

}  // namespace meshvane
