#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void PrepareForWriting(void* begin, size_t n) {
  if (n == 0) return;
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(begin) + n + page - 1) & ~(page - 1);
  // Kernels before 5.14 refuse the advice; the pages then fault in as before.
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

void AdviseHugePages(void* begin, size_t n) {
  constexpr uintptr_t huge = uintptr_t{2} << 20;
  const auto first = (reinterpret_cast<uintptr_t>(begin) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(begin) + n) & ~(huge - 1);
  // Where transparent huge pages are off the advice changes nothing.
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  // Where they are on for all memory, the huge page holding the end would
  // be backed whole although only its first part is used.
  const auto last = reinterpret_cast<uintptr_t>(begin) + n;
  if (last > end && end >= first) (void)::madvise(reinterpret_cast<void*>(end), huge, MADV_NOHUGEPAGE);
}

}  // namespace platform
