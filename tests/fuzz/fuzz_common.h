// Shared by the fuzz targets: the deliverables this processor runs, loaded once; buffers
// against inaccessible pages; failures that stop the run with the input saved.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/api.h"
#include "harness/guard.h"
#include "harness/probe.h"

namespace tovfuzz {

struct Loaded {
  tovtest::Deliverable d;
  const tovtest::Api* api;
};

inline const std::vector<Loaded>& loaded() {
  static const std::vector<Loaded> all = [] {
    std::vector<Loaded> v;
    for (const auto& d : tovtest::deliverables()) {
      if (!tovtest::hostSupports(d)) continue;
      std::string error;
      const tovtest::Api* api = tovtest::loadApi(d, &error);
      if (api == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", d.stem, error.c_str());
        abort();
      }
      v.push_back({d, api});
    }
    return v;
  }();
  return all;
}

inline bool hostClmul() { return probeDoubleHostHasClmul() != 0; }

[[noreturn]] inline void fail(const char* what, const char* stem, const std::string& detail) {
  fprintf(stderr, "FUZZ FAILURE in %s: %s (%s)\n", stem, what, detail.c_str());
  abort();
}
#define FUZZ_EXPECT(cond, stem, detail)                \
  do {                                                 \
    if (!(cond)) ::tovfuzz::fail(#cond, stem, detail); \
  } while (0)

// n bytes against an inaccessible page: after them (atEnd) or before them (atStart).
class Guarded {
 public:
  Guarded(const uint8_t* src, size_t n, bool pageAfter, bool readOnly) : g_(n), n_(n) {
    p_ = pageAfter ? g_.atEnd(n) : g_.atStart();
    if (n) memcpy(p_, src, n);
    if (readOnly) g_.setReadOnly(true);
  }
  uint8_t* get() { return p_; }
  bool same(const uint8_t* src) const { return n_ == 0 || memcmp(p_, src, n_) == 0; }

 private:
  tovtest::GuardedBuffer g_;
  uint8_t* p_;
  size_t n_;
};

inline std::string hex(uint64_t v) {
  char b[24];
  snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace tovfuzz
