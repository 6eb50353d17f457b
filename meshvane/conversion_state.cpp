#include "meshvane/conversion_state.h"

namespace meshvane {

Point3D ConversionState::vertex[kMaxVertices];
Triangle ConversionState::face[kMaxFaces];
Vector ConversionState::faceVect[kMaxFaces];
Vector ConversionState::vertexVect[kMaxVertices];
ConversionState shared;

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
