// Backing fresh memory in one call instead of one page fault per page.
#pragma once

#include <cstddef>

namespace platform {

// Asks the kernel to back the pages of [begin, begin + n) for writing now,
// in one call, rather than one fault at a time on first touch. Only a hint:
// whatever it does not back is backed on first touch as always.
void PrepareForWriting(void* begin, size_t n);

// Lets the kernel back the whole 2 MiB pages inside [begin, begin + n) with
// huge pages where it can. Only a hint.
void AdviseHugePages(void* begin, size_t n);

// Keeps the 2 MiB pages that [begin, begin + n) reaches into in small pages,
// also where huge pages are on for all memory, so that touching part of one
// never backs all of it. Only a hint.
void AdviseSmallPages(void* begin, size_t n);

// The first bytes of one fixed block that have been prepared so far; each
// Extend() prepares only what lies beyond them, so a block filled again and
// again costs one call per growth, not one per fill.
class PreparedPrefix {
 public:
  void Extend(void* block, size_t bytes) {
    if (bytes <= prepared_) return;
    PrepareForWriting(static_cast<char*>(block) + prepared_, bytes - prepared_);
    prepared_ = bytes;
  }

 private:
  size_t prepared_ = 0;
};

}  // namespace platform
