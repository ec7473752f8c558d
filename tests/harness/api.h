// The deliverables and their 15 exports, resolved by name through the loader seam; shared
// by the tests, the benchmarks and the fuzz targets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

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

// The 15 exports, resolved by name.
struct Api {
  decltype(&toveGetLibVersion) getLibVersion;
  decltype(&tovsCRC16_1u) crc16Bits;
  decltype(&tovsCRC16_8u) crc16Bytes;
  decltype(&tovsCRC24a_1u) crc24aBits;
  decltype(&tovsCRC24a_8u) crc24aBytes;
  decltype(&tovsCRC24b_1u) crc24bBits;
  decltype(&tovsCRC24b_8u) crc24bBytes;
  decltype(&tovsCRC24c_1u) crc24cBits;
  decltype(&tovsCRC24c_8u) crc24cBytes;
  decltype(&tovsCRC_8u) crcGeneric;
  decltype(&tovsGenCRCOptPoly_8u) genCrcOptPoly;
  decltype(&tovsMimoMMSE_1X2_16sc) mmse1X2;
  decltype(&tovsMimoMMSE_1X4_16sc) mmse1X4;
  decltype(&tovsMimoMMSE_2X2_16sc) mmse2X2;
  decltype(&tovsMimoMMSE_2X4_16sc) mmse2X4;
  const Library* library;
};

// The export names in ordinal order (ordinal k at index k - 1).
extern const char* const kExportNames[15];

// Loads a deliverable once per process (never unloaded); nullptr and a message on failure.
const Api* loadApi(const Deliverable& d, std::string* error);
// The deliverable's test-only twin (tovi<code>), built from the same sources and flags,
// which exports internal functions for white-box tests; nullptr where it cannot be loaded.
void* internalSymbol(const Deliverable& d, const char* name);

}  // namespace tovtest
