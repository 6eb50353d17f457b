#include "platform/memory/memory.h"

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

namespace {
constexpr uintptr_t kHuge = uintptr_t{2} << 20;
}

void AdviseHugePages(void* begin, size_t n) {
  const auto first = (reinterpret_cast<uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(begin) + n) & ~(kHuge - 1);
  // Where transparent huge pages are off the advice changes nothing.
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void AdviseSmallPages(void* begin, size_t n) {
  const auto first = reinterpret_cast<uintptr_t>(begin) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(begin) + n + kHuge - 1) & ~(kHuge - 1);
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_NOHUGEPAGE);
}

}  // namespace platform
