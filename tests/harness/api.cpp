#include "harness/api.h"

#include <map>
#include <mutex>

#include "harness/probe.h"

namespace tovtest {

const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> kAll = {
      {"tovek2", "k2", "SSE2", 1}, {"tovem3", "m3", "SSSE3", 2}, {"toven4", "n4", "SSE4.2", 3},
      {"toveq5", "q5", "AVX", 4},  {"tover6", "r6", "AVX2", 5},
  };
  return kAll;
}

bool hostSupports(const Deliverable& d) {
  __builtin_cpu_init();
  const bool clmul = probeDoubleHostHasClmul() != 0;
  switch (d.level) {
    case 1: return __builtin_cpu_supports("sse2");
    case 2: return __builtin_cpu_supports("ssse3");
    case 3: return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt") && clmul;
    case 4: return __builtin_cpu_supports("avx") && __builtin_cpu_supports("popcnt") && clmul;
    case 5:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && clmul;
  }
  return false;
}

namespace {

std::mutex gMutex;

}  // namespace

const Api* loadApi(const Deliverable& d, std::string* error) {
  // Never destroyed: the libraries stay loaded (and reachable) until the process ends.
  static auto& loaded = *new std::map<std::string, Api>;
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = loaded.find(d.stem);
  if (it != loaded.end()) return &it->second;
  const std::string path = libraryFile(d.stem);
  Library* lib = Library::open(path, error);
  if (lib == nullptr) {
    if (error) *error = "cannot load " + path + ": " + *error;
    return nullptr;
  }
  Api a{};
  bindExports(a, [lib](const char* name) { return lib->symbol(name); });
  a.library = lib;
  return &loaded.emplace(d.stem, a).first->second;
}

void* internalSymbol(const Deliverable& d, const char* name) {
  static auto& loaded = *new std::map<std::string, Library*>;
  Library* lib = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = loaded.find(d.code);
    if (it == loaded.end()) {
      std::string error;
      lib = Library::open(libraryFile(std::string("tovi") + d.code), &error);
      loaded.emplace(d.code, lib);
    } else {
      lib = it->second;
    }
  }
  return lib ? lib->symbol(name) : nullptr;
}

}  // namespace tovtest
