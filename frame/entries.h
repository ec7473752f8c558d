// The implementation entry points that exportSlotTable lists in ordinal order, one per line
// of frame/export_list.h. Each is declared with its export's type from tov.h, so a definition
// whose parameters differ from the public prototype does not compile. Callers may arrive
// with only 4-byte stack alignment, so every entry realigns before it runs.
#pragma once

#include <stdint.h>

#include "frame/export_list.h"
#include "tov.h"

#define TOV_ENTRY extern "C" __attribute__((stdcall, force_align_arg_pointer))

#define TOV_DECLARE_ENTRY(ordinal, name, entry, argBytes) TOV_ENTRY decltype(name) entry;
TOV_EXPORT_LIST(TOV_DECLARE_ENTRY)
#undef TOV_DECLARE_ENTRY

// The one import of every deliverable (tovcore).
extern "C" __attribute__((stdcall)) int32_t tovCpuProbe(uint64_t featureMask);
