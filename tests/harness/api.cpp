/*
 * Turns the level table into deliverable descriptions, tests each against the host processor, and
 * opens their libraries on demand. A caller checks support first, since loading does not, then
 * gets a table of resolved exports. Both loaders keep process-wide caches guarded by one mutex.
 */
#include "harness/api.h"

#include <iterator>
#include <map>
#include <mutex>

#include "frame/level.h"

namespace tovtest {

// The five deliverables, from the level table.
const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> kAll = [] {
    // Static because each Deliverable keeps only a c_str() pointer into these strings; a fixed
    // array never moves them, as a growing vector could.
    static std::string stems[std::size(tov::kLevels)];
    std::vector<Deliverable> all;
    for (const tov::LevelTraits& t : tov::kLevels) {
      std::string& stem = stems[all.size()];
      stem = std::string("tove") + t.code;
      all.push_back({stem.c_str(), t.code, static_cast<int>(t.level)});
    }
    return all;
  }();
  return kAll;
}

std::string hostLacks(const Deliverable& d) {
  const uint32_t lacks = tov::hostLacks(tov::traitsOf(static_cast<tov::Level>(d.level)));
  std::string names;
  // Bit k selects name k: lacks = 5 gives names 0 and 2, separated by a space.
  for (int k = 0; k < tov::kIsaCount; ++k)
    if (lacks >> k & 1) names += (names.empty() ? "" : " ") + std::string(tov::kIsaNames[k]);
  return names;
}

bool hostSupports(const Deliverable& d) { return hostLacks(d).empty(); }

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
  // Map nodes stay put, so this pointer survives later insertions. Failures are not cached, so
  // another call tries again.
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
      // A null lib is stored too, so a failed open is not retried.
      loaded.emplace(d.code, lib);
    } else {
      lib = it->second;
    }
  }
  return lib ? lib->symbol(name) : nullptr;
}

}  // namespace tovtest
