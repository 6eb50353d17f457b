// Backing the conversion's fixed memory block ahead of use, the one place
// that tunes it. Two mechanisms, each only a hint to the kernel:
// - MADV_POPULATE_WRITE backs each table's prefix that a mesh is about to
//   fill, and the text buffer's, in one call instead of one fault per page
//   (+8 % on the teapot, measured by bench/conversion_bench.sh);
// - transparent huge pages (MADV_HUGEPAGE) for the buffers from an input of
//   256 KiB on and for the tables from a mesh of 16384 vertices or faces on,
//   so the kernel backs 2 MiB at a time (+14-16 % on a real 36,521-vertex
//   city model and on its stand-in). The last partly used 2 MiB page stays
//   in small pages, so no input uses more memory than with small pages alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory/memory.h"
#include "seam/seam.h"

namespace platform {

class PageBacking : public meshvane::MemoryBacking {
 public:
  // For the conversion of an input of `inputBytes`: backs the input buffer
  // and settles the buffers' page size now.
  PageBacking(const meshvane::MemorySpans& spans, uint64_t inputBytes);

  void PrepareFor(uint32_t vertices, uint32_t faces) override;

 private:
  // Backing a huge page costs about as much as 200 to 250 small ones, and now
  // and then ten times that (measured on a virtual machine), so huge pages
  // pay only where most of one is used: the buffers' from an input of this
  // size on (its data file fills the 1 MiB buffer), the tables' from a mesh
  // of this many vertices or faces on.
  static constexpr uint64_t kHugeBuffersFrom = 256 << 10;
  static constexpr uint32_t kHugeTablesFrom = 16384;
  // About the longest vertex line and pair of triangle lines of a mesh, for
  // the part of the text buffer a mesh fills.
  static constexpr size_t kVertexText = 56;
  static constexpr size_t kFaceText = 36;

  meshvane::MemorySpans layout_;
  size_t inHugePages_;  // the block's bytes in whole 2 MiB pages
  bool tablesAdvised_ = false;
  size_t textExpected_ = 0;
  PreparedPrefix text_;
  PreparedPrefix tables_[meshvane::MemorySpans::kTables];
};

}  // namespace platform
