// The deliverables and their exports (frame/export_list.h), resolved by name through the
// loader seam; shared by the tests, the benchmarks and the fuzz targets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "frame/export_list.h"
#include "harness/loader.h"
#include "tov.h"

namespace tovtest {

struct Deliverable {
  const char* stem;  // "tovek2"
  const char* code;  // "k2", the record's cpuCode
  int level;         // 1 (k2) to 5 (r6)
};

inline void PrintTo(const Deliverable& d, std::ostream* os) { *os << d.stem; }

const std::vector<Deliverable>& deliverables();
// Whether this processor has every instruction the deliverable needs (frame/level.h's table);
// the names of those it lacks.
bool hostSupports(const Deliverable& d);
std::string hostLacks(const Deliverable& d);

// The exports, resolved by name: one member per export, named as its implementation entry
// (api.crc24aBytes for tovsCRC24a_8u).
struct Api {
#define TOV_API_MEMBER(ordinal, name, entry, argBytes) decltype(&name) entry;
  TOV_EXPORT_LIST(TOV_API_MEMBER)
#undef TOV_API_MEMBER
  const Library* library;
};

inline constexpr int kExportCount = TOV_EXPORT_COUNT;
// Export index = ordinal - 1, named as the members of Api: exports::crc24aBytes.
namespace exports {
#define TOV_EXPORT_INDEX(ordinal, name, entry, argBytes) entry = (ordinal)-1,
enum Index : int { TOV_EXPORT_LIST(TOV_EXPORT_INDEX) };
#undef TOV_EXPORT_INDEX
}  // namespace exports
// By index: the export names and the 32-bit argument words on the stack (a u64 takes two).
#define TOV_EXPORT_NAME(ordinal, name, entry, argBytes) #name,
inline constexpr const char* kExportNames[kExportCount] = {TOV_EXPORT_LIST(TOV_EXPORT_NAME)};
#undef TOV_EXPORT_NAME
#define TOV_EXPORT_ARG_WORDS(ordinal, name, entry, argBytes) (argBytes) / 4,
inline constexpr int kArgWords[kExportCount] = {TOV_EXPORT_LIST(TOV_EXPORT_ARG_WORDS)};
#undef TOV_EXPORT_ARG_WORDS

// Fills every member of api from lookup(export name), which gives nullptr for a missing one.
template <typename Lookup>
void bindExports(Api& api, Lookup&& lookup) {
#define TOV_BIND_EXPORT(ordinal, name, entry, argBytes) \
  api.entry = reinterpret_cast<decltype(api.entry)>(lookup(kExportNames[(ordinal)-1]));
  TOV_EXPORT_LIST(TOV_BIND_EXPORT)
#undef TOV_BIND_EXPORT
}

// The export's address in api, by index.
inline const void* exportAddress(const Api& api, int index) {
#define TOV_EXPORT_ADDRESS(ordinal, name, entry, argBytes) reinterpret_cast<const void*>(api.entry),
  const void* const addresses[kExportCount] = {TOV_EXPORT_LIST(TOV_EXPORT_ADDRESS)};
#undef TOV_EXPORT_ADDRESS
  return addresses[index];
}

// Loads a deliverable once per process (never unloaded); nullptr and a message on failure.
const Api* loadApi(const Deliverable& d, std::string* error);
// The deliverable's test-only twin (tovi<code>), built from the same sources and flags,
// which exports internal functions for white-box tests; nullptr where it cannot be loaded.
void* internalSymbol(const Deliverable& d, const char* name);

}  // namespace tovtest
