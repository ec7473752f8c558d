// exportSlotTable: entry k-1 is the implementation of the export with ordinal k. Filled at
// link time and moved only by the loader's relocations; the library never writes it.
#include "frame/entries.h"

extern "C" {
extern const void* const exportSlotTable[15];
}

extern "C" __attribute__((used)) const void* const exportSlotTable[15] = {
    reinterpret_cast<const void*>(&getLibVersion),   // 1 toveGetLibVersion
    reinterpret_cast<const void*>(&crc16Bits),       // 2 tovsCRC16_1u
    reinterpret_cast<const void*>(&crc16Bytes),      // 3 tovsCRC16_8u
    reinterpret_cast<const void*>(&crc24aBits),      // 4 tovsCRC24a_1u
    reinterpret_cast<const void*>(&crc24aBytes),     // 5 tovsCRC24a_8u
    reinterpret_cast<const void*>(&crc24bBits),      // 6 tovsCRC24b_1u
    reinterpret_cast<const void*>(&crc24bBytes),     // 7 tovsCRC24b_8u
    reinterpret_cast<const void*>(&crc24cBits),      // 8 tovsCRC24c_1u
    reinterpret_cast<const void*>(&crc24cBytes),     // 9 tovsCRC24c_8u
    reinterpret_cast<const void*>(&crcGeneric),      // 10 tovsCRC_8u
    reinterpret_cast<const void*>(&crcGenOptPoly),   // 11 tovsGenCRCOptPoly_8u
    reinterpret_cast<const void*>(&mmseFrontEnd1X2), // 12 tovsMimoMMSE_1X2_16sc
    reinterpret_cast<const void*>(&mmseFrontEnd1X4), // 13 tovsMimoMMSE_1X4_16sc
    reinterpret_cast<const void*>(&mmseFrontEnd2X2), // 14 tovsMimoMMSE_2X2_16sc
    reinterpret_cast<const void*>(&mmseFrontEnd2X4), // 15 tovsMimoMMSE_2X4_16sc
};
