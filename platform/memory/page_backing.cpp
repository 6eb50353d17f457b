#include "platform/memory/page_backing.h"

namespace platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

PageBacking::PageBacking(const meshvane::MemorySpans& layout, uint64_t inputBytes)
    : layout_(layout), inHugePages_(layout.used / kHugePage * kHugePage) {
  AdviseSmallPages(layout_.begin + inHugePages_, layout_.used - inHugePages_);
  if (inputBytes >= kHugeBuffersFrom) AdviseHugePages(layout_.begin, layout_.tablesFrom);
  PreparedPrefix input;
  input.Extend(layout_.input, inputBytes < layout_.inputSize ? static_cast<size_t>(inputBytes) : layout_.inputSize);
}

void PageBacking::PrepareFor(uint32_t vertices, uint32_t faces) {
  if ((vertices >= kHugeTablesFrom || faces >= kHugeTablesFrom) && !tablesAdvised_) {
    tablesAdvised_ = true;
    AdviseHugePages(layout_.begin + layout_.tablesFrom, inHugePages_ - layout_.tablesFrom);
  }
  for (size_t t = 0; t < meshvane::MemorySpans::kTables; ++t) {
    const meshvane::MemorySpans::Table& table = layout_.tables[t];
    tables_[t].Extend(table.begin, table.perVertex * vertices + table.perFace * faces);
  }
  // The text of a mesh is written at its Face Array (faces, if any) after
  // its Vertex Array (no faces yet): count each part once.
  textExpected_ += faces == 0 ? kVertexText * vertices : kFaceText * faces;
  text_.Extend(layout_.text, textExpected_ < layout_.textSize ? textExpected_ : layout_.textSize);
}

}  // namespace platform
