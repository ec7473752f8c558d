/* The exports of every deliverable, in ordinal order; the one list of them.
 *
 * TOV_EXPORT_LIST(X) applies X(ordinal, name, entry, argBytes) to each: the export name of
 * include/tov.h, the implementation entry that its slot points to (frame/entries.h declares
 * it with the export's own type), and the bytes of its stack arguments (the stdcall
 * decoration name@argBytes, checked against the prototype in frame/slots.cpp).
 *
 * Read by the stubs (frame/stubs.S, so plain preprocessor text), the slot table, the test
 * harness, and line by line by cmake/Exports.cmake (the .def files and the version script)
 * and tests/check_binaries.sh: keep one X(...) per line. Adding an export: a prototype and
 * its kOrdinal constant in tov.h, a line here, the entry's definition.
 */
#ifndef TOV_EXPORT_LIST_H
#define TOV_EXPORT_LIST_H

#define TOV_EXPORT_LIST(X)                       \
  X(1, toveGetLibVersion, getLibVersion, 0)      \
  X(2, tovsCRC16_1u, crc16Bits, 20)              \
  X(3, tovsCRC16_8u, crc16Bytes, 12)             \
  X(4, tovsCRC24a_1u, crc24aBits, 20)            \
  X(5, tovsCRC24a_8u, crc24aBytes, 12)           \
  X(6, tovsCRC24b_1u, crc24bBits, 20)            \
  X(7, tovsCRC24b_8u, crc24bBytes, 12)           \
  X(8, tovsCRC24c_1u, crc24cBits, 20)            \
  X(9, tovsCRC24c_8u, crc24cBytes, 12)           \
  X(10, tovsCRC_8u, crcGeneric, 28)              \
  X(11, tovsGenCRCOptPoly_8u, genCrcOptPoly, 12) \
  X(12, tovsMimoMMSE_1X2_16sc, mmse1X2, 56)      \
  X(13, tovsMimoMMSE_1X4_16sc, mmse1X4, 56)      \
  X(14, tovsMimoMMSE_2X2_16sc, mmse2X2, 56)      \
  X(15, tovsMimoMMSE_2X4_16sc, mmse2X4, 56)

#define TOV_EXPORT_COUNT_ONE(ordinal, name, entry, argBytes) +1
#define TOV_EXPORT_COUNT (0 TOV_EXPORT_LIST(TOV_EXPORT_COUNT_ONE))

#endif /* TOV_EXPORT_LIST_H */
