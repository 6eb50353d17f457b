/*
 * Defines the one conversion state and its memory, and resets its per-walk fields.
 */
#include "meshvane/state/conversion_state.h"

namespace meshvane {

ConversionMemory memory;
ConversionState shared;

void ConversionState::StartWalk() {
  vertexCount = 0;
  faceCount = 0;
  facesWritten = 0;
  tempName.clear();
}

}  // namespace meshvane
