// Runs the in-memory conversion on a copy of `bytes` held in a buffer of
// exactly its size, so AddressSanitizer sees any read past its end.
#pragma once

#include <cstring>
#include <memory>

#include "meshvane/convert_memory.h"
#include "tools/chunk_builder.h"

namespace testing_support {

inline meshvane::Conversion Convert(const tds::Bytes& bytes) {
  auto exact = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  return meshvane::ConvertInMemory(exact.get(), bytes.size());
}

}  // namespace testing_support
