// zeroFill and its fill routines. Two variants by deliverable: variant A (tovek2, tovem3,
// toven4) stores 16 bytes at a time and turns to non-temporal stores for ranges larger than
// the processor's cache; variant B (toveq5, tover6) stores 32 bytes at a time and uses one
// byte-string store above kZeroFillStringMin. Both clear exactly the bytes asked for.
//
// Every routine here, and variant A's kCacheSizeTable, lives in the executable section
// TOVCODE. The fill routines trust their arguments (len >= 1); zeroFill alone checks them.
#pragma once

#include <stdint.h>

#include "frame/level.h"
#include "tov.h"

// Section names of PE images are limited to 8 characters.
#define TOV_FILL_CODE __attribute__((section("TOVCODE"), noinline))
// For routines of the section that nothing in the library calls: kept all the same.
#define TOV_FILL_CODE_KEPT __attribute__((section("TOVCODE"), noinline, used))

// The level table's variant (kTraits.zeroFill), as the preprocessor sees it for the code that
// exists in one variant only: variant B's 32-byte stores exist from AVX on.
#define TOV_ZERO_FILL_VARIANT_B (TOV_LEVEL >= 4)

namespace tov::mimo {

inline constexpr bool kZeroFillVariantB = kTraits.zeroFill == 'B';
static_assert(kZeroFillVariantB == TOV_ZERO_FILL_VARIANT_B, "the table names another zero-fill variant");

// Variant A looks up the cache size only when more than this many bytes remain after
// aligning the destination.
inline constexpr int32_t kNonTemporalMin = 0x80000;
// Variant B clears lengths above this with one byte-string store.
inline constexpr int32_t kZeroFillStringMin = 0x8000;

// Clears len bytes at dst: kStatusNullPointer for a NULL dst, kStatusBadSize for len <= 0
// (nothing written in either case), else kStatusOk.
Status zeroFill(void* dst, int32_t len);

#if !TOV_ZERO_FILL_VARIANT_B
// Pairs of (leaf-2 cache descriptor, size code), largest size first, then a 0 byte. A size
// code c stands for (c >> 4) << ((c & 15) + 18) bytes.
inline constexpr int kCacheSizeTableEntries = 43;
inline constexpr int kCacheSizeTableBytes = 2 * kCacheSizeTableEntries + 1;
extern const uint8_t kCacheSizeTable[kCacheSizeTableBytes] __asm__("tovCacheSizeTable")
    __attribute__((visibility("hidden")));

// The cache size that CPUID leaves 0 and 2 describe (words EAX, EBX, ECX, EDX of each), or 0
// when they describe none: another vendor, an iteration count other than 1, or no known
// descriptor. A pure function of the words, so made-up processors can be tried.
uint32_t cacheSizeFromCpuid(const uint32_t leaf0[4], const uint32_t leaf2[4]);
// The descriptor lookup alone (leaf 2's words).
uint32_t cacheSizeFromDescriptors(const uint32_t leaf2[4]);

void* zeroFillCore(void* dst, int32_t len);
#else
void* zeroFillVec256(void* dst, int32_t len);
void* zeroFillLarge(void* dst, int32_t len);
void zeroFillStringOp(void* dst, int32_t len);

// Value fills and copies of the same section; nothing in the library calls them.
void* fillU32Vec256(uint32_t value, void* dst, int32_t count);
void* fillU16Vec256(uint16_t value, void* dst, int32_t count);
void* fillU8Vec256(uint8_t value, void* dst, int32_t count);
void* copyVec256(const void* src, void* dst, int32_t len);
void copyStringOp(const void* src, void* dst, int32_t len);
#endif

}  // namespace tov::mimo
