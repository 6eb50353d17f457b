#include "meshvane/conversion_state.h"

namespace meshvane {

ConversionState shared;

void ConversionState::StartWalk() {
  vertexCount = 0;
  faceCount = 0;
  tempName.clear();
}

}  // namespace meshvane
