/*
 * Maps one inaccessible region, then opens everything but its first and last page, which stay
 * closed as guards. Protection works per page, so the usable size is a whole number of pages.
 */
#include "harness/guard.h"

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tovtest {

size_t pageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

GuardedBuffer::GuardedBuffer(size_t capacity) {
  const size_t page = pageSize();
  // Rounds up to whole pages: with 4096-byte pages, 5000 gives 9095 / 4096 * 4096 = 8192.
  size_ = (capacity + page - 1) / page * page;
  // A zero capacity still gets one page.
  if (size_ == 0) size_ = page;
  regionSize_ = size_ + 2 * page;
#ifdef _WIN32
  region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, regionSize_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  if (region_ == nullptr) abort();
  DWORD old;
  VirtualProtect(region_ + page, size_, PAGE_READWRITE, &old);
#else
  void* p = mmap(nullptr, regionSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  region_ = static_cast<uint8_t*>(p);
  mprotect(region_ + page, size_, PROT_READ | PROT_WRITE);
#endif
  data_ = region_ + page;
}

GuardedBuffer::~GuardedBuffer() {
#ifdef _WIN32
  // MEM_RELEASE requires size 0 and the base address VirtualAlloc returned, hence region_, not
  // data_.
  VirtualFree(region_, 0, MEM_RELEASE);
#else
  munmap(region_, regionSize_);
#endif
}

void GuardedBuffer::setReadOnly(bool readOnly) {
#ifdef _WIN32
  DWORD old;
  VirtualProtect(data_, size_, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old);
#else
  mprotect(data_, size_, readOnly ? PROT_READ : PROT_READ | PROT_WRITE);
#endif
}

}  // namespace tovtest
