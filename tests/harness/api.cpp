#include "harness/api.h"

#include <iterator>
#include <map>
#include <mutex>

#include "../../frame/level.h"

namespace tovtest {

// The five deliverables, from the level table.
const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> kAll = [] {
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
  for (int k = 0; k < tov::kIsaCount; ++k)
    if (lacks >> k & 1) names += (names.empty() ? "" : " ") + std::string(tov::kIsaNames[k]);
  return names;
}

bool hostSupports(const Deliverable& d) { return hostLacks(d).empty(); }

const char* const kExportNames[15] = {
    "toveGetLibVersion",     "tovsCRC16_1u",          "tovsCRC16_8u",          "tovsCRC24a_1u",
    "tovsCRC24a_8u",         "tovsCRC24b_1u",         "tovsCRC24b_8u",         "tovsCRC24c_1u",
    "tovsCRC24c_8u",         "tovsCRC_8u",            "tovsGenCRCOptPoly_8u",  "tovsMimoMMSE_1X2_16sc",
    "tovsMimoMMSE_1X4_16sc", "tovsMimoMMSE_2X2_16sc", "tovsMimoMMSE_2X4_16sc",
};

namespace {

template <typename Fn>
void bind(Fn& fn, const Library& lib, int ordinal) {
  fn = reinterpret_cast<Fn>(lib.symbol(kExportNames[ordinal - 1]));
}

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
  bind(a.getLibVersion, *lib, 1);
  bind(a.crc16Bits, *lib, 2);
  bind(a.crc16Bytes, *lib, 3);
  bind(a.crc24aBits, *lib, 4);
  bind(a.crc24aBytes, *lib, 5);
  bind(a.crc24bBits, *lib, 6);
  bind(a.crc24bBytes, *lib, 7);
  bind(a.crc24cBits, *lib, 8);
  bind(a.crc24cBytes, *lib, 9);
  bind(a.crcGeneric, *lib, 10);
  bind(a.genCrcOptPoly, *lib, 11);
  bind(a.mmse1X2, *lib, 12);
  bind(a.mmse1X4, *lib, 13);
  bind(a.mmse2X2, *lib, 14);
  bind(a.mmse2X4, *lib, 15);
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
