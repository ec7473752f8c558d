// The deliverable's one version record: constant data, valid while the image is loaded.
#include <stddef.h>

#include "frame/entries.h"
#include "version_values.h"

// The records cross the export boundary, so their layouts are fixed to the byte.
static_assert(sizeof(LibVersionRecord) == 32 && alignof(LibVersionRecord) == 4);
static_assert(offsetof(LibVersionRecord, versionMajor) == 0 && offsetof(LibVersionRecord, versionMinor) == 4);
static_assert(offsetof(LibVersionRecord, versionUpdate) == 8 && offsetof(LibVersionRecord, revision) == 12);
static_assert(offsetof(LibVersionRecord, cpuCode) == 16 && offsetof(LibVersionRecord, nameText) == 20);
static_assert(offsetof(LibVersionRecord, versionText) == 24 && offsetof(LibVersionRecord, dateText) == 28);
// The 19 fold constants start at byte 16 and end at 16 + 19 * 4 = 92, so reserved fills bytes 92
// to 95 and the size is a multiple of 8 with no hidden tail padding.
static_assert(sizeof(CrcOptPolyRecord) == 96 && alignof(CrcOptPolyRecord) == 8);
static_assert(offsetof(CrcOptPolyRecord, genPoly) == 0 && offsetof(CrcOptPolyRecord, mu) == 8);
static_assert(offsetof(CrcOptPolyRecord, foldConst) == 16 && offsetof(CrcOptPolyRecord, reserved) == 92);
static_assert(sizeof(Element16sc) == 4);

namespace {

constexpr char kNameText[] = TOV_NAME_TEXT;
constexpr char kVersionText[] = TOV_VERSION_TEXT;
constexpr char kDateText[] = TOV_DATE_TEXT;
// sizeof counts the terminating zero, hence 3 for two letters.
static_assert(sizeof(TOV_CPU_CODE) == 3, "the level code has two letters");

// Initialisers are positional: swapping two of the integers would still compile, so keep them in
// the field order of tov.h. The two zeros after the letters let cpuCode be printed as a string.
const LibVersionRecord kLibVersionRecord = {
    TOV_VERSION_MAJOR, TOV_VERSION_MINOR, TOV_VERSION_UPDATE, TOV_REVISION, {TOV_CPU_CODE[0], TOV_CPU_CODE[1], 0, 0},
    kNameText,         kVersionText,      kDateText,
};

}  // namespace

TOV_ENTRY const LibVersionRecord* getLibVersion() { return &kLibVersionRecord; }
