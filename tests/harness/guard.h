// Buffers between inaccessible pages, to catch reads and writes outside a range on every
// path: a range placed with atEnd() ends where an unreadable page begins, one placed with
// atStart() starts right after one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tovtest {

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t capacity);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* atStart() { return data_; }
  uint8_t* atEnd(size_t n) { return data_ + size_ - n; }
  size_t capacity() const { return size_; }
  // Makes the accessible pages read-only (or writable again).
  void setReadOnly(bool readOnly);

 private:
  uint8_t* region_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t regionSize_ = 0;
};

size_t pageSize();

}  // namespace tovtest
