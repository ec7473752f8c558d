// exportSlotTable: entry k-1 is the implementation of the export with ordinal k. Filled at
// link time and moved only by the loader's relocations; the library never writes it.
#include "frame/entries.h"

namespace {

// The stack bytes a stdcall callee pops: each argument rounded up to 4 bytes.
template <typename R, typename... A>
constexpr int stdcallArgBytes(R(TOV_STDCALL*)(A...)) {
  return (0 + ... + ((static_cast<int>(sizeof(A)) + 3) & ~3));
}

// The list is in ordinal order from 1 (a stub jumps through slot ordinal - 1), and its
// argument bytes are those of the prototypes in tov.h.
#define TOV_ORDINAL(ordinal, name, entry, argBytes) (ordinal),
constexpr int kOrdinals[] = {TOV_EXPORT_LIST(TOV_ORDINAL)};
#undef TOV_ORDINAL
constexpr bool ordinalsInOrder() {
  for (int k = 0; k < TOV_EXPORT_COUNT; ++k)
    if (kOrdinals[k] != k + 1) return false;
  return true;
}
static_assert(ordinalsInOrder(), "frame/export_list.h: ordinals 1, 2, ... in order");
#define TOV_CHECK_ARG_BYTES(ordinal, name, entry, argBytes) \
  static_assert(stdcallArgBytes(&name) == (argBytes), #name ": argument bytes differ from tov.h");
TOV_EXPORT_LIST(TOV_CHECK_ARG_BYTES)
#undef TOV_CHECK_ARG_BYTES

}  // namespace

extern "C" {
extern const void* const exportSlotTable[TOV_EXPORT_COUNT];
}

#define TOV_SLOT(ordinal, name, entry, argBytes) reinterpret_cast<const void*>(&entry),
extern "C" __attribute__((used)) const void* const exportSlotTable[TOV_EXPORT_COUNT] = {TOV_EXPORT_LIST(TOV_SLOT)};
#undef TOV_SLOT
