// Single stores of fixed width at any address, for the fill routines: each is one store
// instruction, never a library call.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/inline.h"

namespace tov::mimo::fill {

typedef uint16_t U16Any __attribute__((may_alias, aligned(1)));
typedef uint32_t U32Any __attribute__((may_alias, aligned(1)));
typedef uint8_t U8Any __attribute__((may_alias));

TOV_INLINE void put1(uint8_t* p, uint8_t v) { *reinterpret_cast<U8Any*>(p) = v; }
TOV_INLINE void put2(uint8_t* p, uint16_t v) { *reinterpret_cast<U16Any*>(p) = v; }
TOV_INLINE void put4(uint8_t* p, uint32_t v) { *reinterpret_cast<U32Any*>(p) = v; }
// The low 8 bytes of v.
TOV_INLINE void put8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
TOV_INLINE void put16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
TOV_INLINE void put16Aligned(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace tov::mimo::fill
