// The SSE level's two-layer full groups (tovek2, tovem3, toven4) in hand-placed registers:
// kernel_2layer.h's element step operation for operation, so that the lanes are the same bits
// (elementStep is its plain twin, which the tests compare it with). GCC spills that step with
// 8 vector registers and runs each half's long chain (sums, det, reciprocal, outputs) right
// after the other's, so here a half is cut into a pass and its outputs, which meet only in
// memory, and the outputs stand a pass or more after the pass they need.
//
// Register plan, per half (4 elements):
// - a pass per antenna pair (e, o): h(e, 0), h(o, 0), h(e, 1), h(o, 1) in xmm0..xmm3 (turned
//   into their conjugates where those are needed), y(e) in xmm7; a pair sum in xmm4 (G11 in
//   xmm5), xmm6 the other term; det in xmm5 until s is formed, then y(o) there. With four
//   antennas the first pair's eight sums go to memory and the second pair adds them in. The
//   pass that finishes stores the nine quantities as floats, and s = kOutScale x (refined
//   reciprocal of det);
// - the outputs: xmm4..xmm7 the coefficients (A11 or A00, nRe, nIm or ImG, s), xmm0..xmm2
//   the numerators, the z values read from memory; the accumulator terms with them.
// Every memory operand is a planned one (quantities, the first pair's sums, accumulators,
// constants, stream bases): no value is spilled.
//
// Five general registers (it builds with a frame pointer and a PIC register too): the group
// index, two temporaries, layer 0's output base and the work block; the other stream bases
// are read from the block where used.
#pragma once

// The hand-placed loops are laid out by hand, one operation per column, as their register
// plan reads: the formatter leaves this file alone.
// clang-format off

#include <stddef.h>
#include <stdint.h>

#include "frame/level.h"
#include "mimo/lanes.h"

// Vector types as template arguments lose their alignment attribute, which no code here needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace tov::mimo::twolayer {

// One row's streams at its first group: the channel row bases of the two arrays (layer 1 at
// the layer-1 offset, the odd antennas at the odd offset), the receive rows and the two
// layers' output slots.
struct SseRow {
  const uint8_t* chan[2];
  uintptr_t layer1, odd;
  const uint8_t* rx[4];
  uint8_t* out[2];
};

// The block the loop reads and writes besides the streams, at fixed offsets (below).
struct alignas(16) SseWork {
  Vec128 q[2][10];     // per half: A00, A11, nRe, nIm, ImG, Rz0, Iz0, Rz1, Iz1 as floats, and s
  Vec128 part[8];      // four antennas: antennas 0 and 1's sums of the half, in Sum order
  Vec128 acc[2][2];    // [layer][half]: the accumulator lanes
  Vec128 noise;        // noiseVar in every int32 lane
  Vec128 scale;        // kOutScale in every float lane
  Vec128 swap;         // kSwapReIm
  Vec128 rot;          // int16 lanes -1, +1, ...: after the swap, (-Im h, Re h)
  Vec128 interleave;   // kInterleaveReIm
  // Stream bases, each at the row's end (the group index runs from minus the bytes to 0):
  // per array the base (h(e, 0), and h(o, 1) at kChanOddRxLayer1Offset), the layer-1 base
  // (h(e, 1)) and the odd base (h(o, 0)); the receive rows; layer 1's output.
  const uint8_t* chan[2][3];
  const uint8_t* rx[4];
  uint8_t* out1;
};

// The offsets as the assembler text spells them.
#define TOV_2L_Q 0
#define TOV_2L_PART 320
#define TOV_2L_ACC 448
#define TOV_2L_NOISE 512
#define TOV_2L_SCALE 528
#define TOV_2L_SWAP 544
#define TOV_2L_ROT 560
#define TOV_2L_INTERLEAVE 576
#define TOV_2L_CHAN 592
#define TOV_2L_RX 616
#define TOV_2L_OUT1 632
static_assert(offsetof(SseWork, q) == TOV_2L_Q && offsetof(SseWork, part) == TOV_2L_PART &&
              offsetof(SseWork, acc) == TOV_2L_ACC && offsetof(SseWork, noise) == TOV_2L_NOISE &&
              offsetof(SseWork, scale) == TOV_2L_SCALE && offsetof(SseWork, swap) == TOV_2L_SWAP &&
              offsetof(SseWork, rot) == TOV_2L_ROT && offsetof(SseWork, interleave) == TOV_2L_INTERLEAVE &&
              offsetof(SseWork, chan) == TOV_2L_CHAN && offsetof(SseWork, rx) == TOV_2L_RX &&
              offsetof(SseWork, out1) == TOV_2L_OUT1);

#define TOV_2L_S(x) #x
#define TOV_2L_X(x) TOV_2L_S(x)
// %[w] points TOV_2L_BIAS bytes into the block, so that the first 256 bytes take 8-bit
// displacements (shorter code).
#define TOV_2L_BIAS 128
#define TOV_2L_W(off) TOV_2L_X(off - TOV_2L_BIAS) "(%[w])"
// Quantity k of half h, partial sum k, accumulator of layer l and half h, a constant.
#define TOV_2L_QV(h, k) TOV_2L_W(TOV_2L_Q + 160 * h + 16 * k)
#define TOV_2L_PV(k) TOV_2L_W(TOV_2L_PART + 16 * k)
#define TOV_2L_ACCV(l, h) TOV_2L_W(TOV_2L_ACC + 32 * l + 16 * h)
#define TOV_2L_C(name) TOV_2L_W(TOV_2L_##name)
// Quantities (the Quantity order) and s.
#define TOV_2L_A00 0
#define TOV_2L_A11 1
#define TOV_2L_NRE 2
#define TOV_2L_NIM 3
#define TOV_2L_IMG 4
#define TOV_2L_RZ0 5
#define TOV_2L_IZ0 6
#define TOV_2L_RZ1 7
#define TOV_2L_IZ1 8
#define TOV_2L_SQ 9
#define TOV_2L_Q_(h, name) TOV_2L_QV(h, TOV_2L_##name)

// ---- the passes ---------------------------------------------------------------------------

// The pair's inputs of half h from array a: h(e, 0), h(o, 0), h(e, 1), h(o, 1) in
// xmm0..xmm3, y(e) in xmm7; %[u] the base of y(o).
#define TOV_2L_LOAD_PAIR(h, a, re, ro)                         \
  "movl " TOV_2L_W(TOV_2L_CHAN + 12 * a) ", %[t]\n\t"          \
  "movdqu " TOV_2L_X(16 * h) "(%[t],%[i]), %%xmm0\n\t"         \
  "movdqu " TOV_2L_X(16 * h + 14400) "(%[t],%[i]), %%xmm3\n\t" \
  "movl " TOV_2L_W(TOV_2L_CHAN + 12 * a + 8) ", %[t]\n\t"      \
  "movdqu " TOV_2L_X(16 * h) "(%[t],%[i]), %%xmm1\n\t"         \
  "movl " TOV_2L_W(TOV_2L_CHAN + 12 * a + 4) ", %[t]\n\t"      \
  "movdqu " TOV_2L_X(16 * h) "(%[t],%[i]), %%xmm2\n\t"         \
  "movl " TOV_2L_W(TOV_2L_RX + 4 * re) ", %[t]\n\t"            \
  "movdqu " TOV_2L_X(16 * h) "(%[t],%[i]), %%xmm7\n\t"         \
  "movl " TOV_2L_W(TOV_2L_RX + 4 * ro) ", %[u]\n\t"

// xmm<d> = xmm<e> . xmm<f> + xmm<g> . xmm<k> (int16 pair products, int32 sums; xmm6 the
// second term).
#define TOV_2L_PSUM(d, e, f, g, k)       \
  "movdqa %%xmm" #e ", %%xmm" #d "\n\t"  \
  "pmaddwd %%xmm" #f ", %%xmm" #d "\n\t" \
  "movdqa %%xmm" #g ", %%xmm6\n\t"       \
  "pmaddwd %%xmm" #k ", %%xmm6\n\t"      \
  "paddd %%xmm6, %%xmm" #d "\n\t"
// xmm4 = xmm<e> . y(e) + xmm<g> . y(o): y(o) read (PSUMY), or, once det is done with xmm5,
// read into xmm5 (Y_KEEP) and copied (PSUMY_KEPT); at the last uses of xmm<e> and xmm<g>
// the products in place, the sum in xmm<e> (PSUMY_LAST).
#define TOV_2L_PSUMY(h, e, g)                          \
  "movdqa %%xmm7, %%xmm4\n\t"                          \
  "pmaddwd %%xmm" #e ", %%xmm4\n\t"                    \
  "movdqu " TOV_2L_X(16 * h) "(%[u],%[i]), %%xmm6\n\t" \
  "pmaddwd %%xmm" #g ", %%xmm6\n\t"                    \
  "paddd %%xmm6, %%xmm4\n\t"
#define TOV_2L_Y_KEEP(h) "movdqu " TOV_2L_X(16 * h) "(%[u],%[i]), %%xmm5\n\t"
#define TOV_2L_PSUMY_KEPT(e, g)     \
  "movdqa %%xmm7, %%xmm4\n\t"       \
  "pmaddwd %%xmm" #e ", %%xmm4\n\t" \
  "movdqa %%xmm5, %%xmm6\n\t"       \
  "pmaddwd %%xmm" #g ", %%xmm6\n\t" \
  "paddd %%xmm6, %%xmm4\n\t"
#define TOV_2L_PSUMY_LAST(e, g)     \
  "pmaddwd %%xmm7, %%xmm" #e "\n\t" \
  "pmaddwd %%xmm5, %%xmm" #g "\n\t" \
  "paddd %%xmm" #g ", %%xmm" #e "\n\t"

// (-Im h, Re h) in xmm<r>, the negation wrapping: the swap, then the sign (tovek2: the 16-bit
// multiply by +-1, which wraps alike).
#if TOV_LEVEL >= 2
#define TOV_2L_CONJ(r)                         \
  "pshufb " TOV_2L_C(SWAP) ", %%xmm" #r "\n\t" \
  "psignw " TOV_2L_C(ROT) ", %%xmm" #r "\n\t"
#else
#define TOV_2L_CONJ(r)                          \
  "pshuflw $0xb1, %%xmm" #r ", %%xmm" #r "\n\t" \
  "pshufhw $0xb1, %%xmm" #r ", %%xmm" #r "\n\t" \
  "pmullw " TOV_2L_C(ROT) ", %%xmm" #r "\n\t"
#endif

// A pair's eight sums in the order of the pass: G00 (xmm4), G11 (xmm5), ReG, Rz0, (the
// conjugates of h(e, 0) and h(o, 0)), ImG (xmm4), Iz0 (xmm0), Rz1 (xmm4), (the conjugates of
// h(e, 1) and h(o, 1)), Iz1 (xmm2), each followed by what the pass does with it (F##G00 ...).
#define TOV_2L_PASS(h, a, re, ro, F, ADD)   \
  TOV_2L_LOAD_PAIR(h, a, re, ro)            \
  TOV_2L_PSUM(4, 0, 0, 1, 1) F##G00(h, ADD) \
  TOV_2L_PSUM(5, 2, 2, 3, 3) F##G11(h, ADD) \
  TOV_2L_PSUM(4, 0, 2, 1, 3) F##REG(h, ADD) \
  TOV_2L_PSUMY(h, 0, 1) F##RZ0(h, ADD)      \
  TOV_2L_CONJ(0) TOV_2L_CONJ(1)             \
  TOV_2L_PSUM(4, 0, 2, 1, 3) F##IMG(h, ADD) \
  TOV_2L_Y_KEEP(h)                          \
  TOV_2L_PSUMY_LAST(0, 1) F##IZ0(h, ADD)    \
  TOV_2L_PSUMY_KEPT(2, 3) F##RZ1(h, ADD)    \
  TOV_2L_CONJ(2) TOV_2L_CONJ(3)             \
  TOV_2L_PSUMY_LAST(2, 3) F##IZ1(h, ADD)

// The first pair of four antennas: each sum to memory (Sum order).
#define TOV_2L_KEEP(k, r) "movdqa %%xmm" #r ", " TOV_2L_PV(k) "\n\t"
#define TOV_2L_PART_G00(h, ADD) TOV_2L_KEEP(0, 4)
#define TOV_2L_PART_G11(h, ADD) TOV_2L_KEEP(1, 5)
#define TOV_2L_PART_REG(h, ADD) TOV_2L_KEEP(2, 4)
#define TOV_2L_PART_IMG(h, ADD) TOV_2L_KEEP(3, 4)
#define TOV_2L_PART_RZ0(h, ADD) TOV_2L_KEEP(4, 4)
#define TOV_2L_PART_IZ0(h, ADD) TOV_2L_KEEP(5, 0)
#define TOV_2L_PART_RZ1(h, ADD) TOV_2L_KEEP(6, 4)
#define TOV_2L_PART_IZ1(h, ADD) TOV_2L_KEEP(7, 2)

// The pass that finishes: ADD(k, r) adds the first pair's sum k (four antennas) or nothing.
#define TOV_2L_WITH_PART(k, r) "paddd " TOV_2L_PV(k) ", %%xmm" #r "\n\t"
#define TOV_2L_NO_PART(k, r)
#define TOV_2L_TO_FLOAT(h, name, r)       \
  "cvtdq2ps %%xmm" #r ", %%xmm" #r "\n\t" \
  "movaps %%xmm" #r ", " TOV_2L_Q_(h, name) "\n\t"
// A00 = G00 + noiseVar.
#define TOV_2L_FIN_G00(h, ADD) ADD(0, 4) "paddd " TOV_2L_C(NOISE) ", %%xmm4\n\t" TOV_2L_TO_FLOAT(h, A00, 4)
// A11 = G11 + noiseVar; det = A11 x A00.
#define TOV_2L_FIN_G11(h, ADD)                      \
  ADD(1, 5) "paddd " TOV_2L_C(NOISE) ", %%xmm5\n\t" \
  TOV_2L_TO_FLOAT(h, A11, 5)                        \
  "mulps %%xmm4, %%xmm5\n\t"
// nRe = -ReG (wrapping); det -= nRe x nRe.
#define TOV_2L_FIN_REG(h, ADD)        \
  ADD(2, 4) "pxor %%xmm6, %%xmm6\n\t" \
  "psubd %%xmm4, %%xmm6\n\t"          \
  TOV_2L_TO_FLOAT(h, NRE, 6)          \
  "mulps %%xmm6, %%xmm6\n\t"          \
  "subps %%xmm6, %%xmm5\n\t"
// ImG, nIm = -ImG; det -= nIm x nIm; s = kOutScale x ((r0 + r0) - ((det x r0) x r0)), r0 the
// estimate.
#define TOV_2L_FIN_IMG(h, ADD)            \
  ADD(3, 4) "pxor %%xmm6, %%xmm6\n\t"     \
  "psubd %%xmm4, %%xmm6\n\t"              \
  TOV_2L_TO_FLOAT(h, IMG, 4)              \
  TOV_2L_TO_FLOAT(h, NIM, 6)              \
  "mulps %%xmm6, %%xmm6\n\t"              \
  "subps %%xmm6, %%xmm5\n\t"              \
  "rcpps %%xmm5, %%xmm6\n\t"              \
  "mulps %%xmm6, %%xmm5\n\t"              \
  "mulps %%xmm6, %%xmm5\n\t"              \
  "addps %%xmm6, %%xmm6\n\t"              \
  "subps %%xmm5, %%xmm6\n\t"              \
  "mulps " TOV_2L_C(SCALE) ", %%xmm6\n\t" \
  "movaps %%xmm6, " TOV_2L_Q_(h, SQ) "\n\t"
#define TOV_2L_FIN_RZ0(h, ADD) ADD(4, 4) TOV_2L_TO_FLOAT(h, RZ0, 4)
#define TOV_2L_FIN_IZ0(h, ADD) ADD(5, 0) TOV_2L_TO_FLOAT(h, IZ0, 0)
#define TOV_2L_FIN_RZ1(h, ADD) ADD(6, 4) TOV_2L_TO_FLOAT(h, RZ1, 4)
#define TOV_2L_FIN_IZ1(h, ADD) ADD(7, 2) TOV_2L_TO_FLOAT(h, IZ1, 2)

// ---- the outputs ----------------------------------------------------------------------------

// xmm<d> = cvtt(((P x z1 + nRe x z2) op (Q x z3)) x s), P, nRe, Q, s in xmm4..xmm7, xmm<t> a
// temporary: a numerator in the stated association (the sums and products commute).
#define TOV_2L_NUM(h, d, t, z1, z2, z3, op)      \
  "movaps " TOV_2L_Q_(h, z1) ", %%xmm" #d "\n\t" \
  "mulps %%xmm4, %%xmm" #d "\n\t"                \
  "movaps " TOV_2L_Q_(h, z2) ", %%xmm" #t "\n\t" \
  "mulps %%xmm5, %%xmm" #t "\n\t"                \
  "addps %%xmm" #t ", %%xmm" #d "\n\t"           \
  "movaps " TOV_2L_Q_(h, z3) ", %%xmm" #t "\n\t" \
  "mulps %%xmm6, %%xmm" #t "\n\t"                \
  #op " %%xmm" #t ", %%xmm" #d "\n\t"            \
  "mulps %%xmm7, %%xmm" #d "\n\t"                \
  "cvttps2dq %%xmm" #d ", %%xmm" #d "\n\t"

// re0..re3 in xmm0 and im0..im3 in xmm1 saturated, interleaved into four cells in xmm0.
#if TOV_LEVEL >= 2
#define TOV_2L_CELLS            \
  "packssdw %%xmm1, %%xmm0\n\t" \
  "pshufb " TOV_2L_C(INTERLEAVE) ", %%xmm0\n\t"
#else
#define TOV_2L_CELLS                 \
  "packssdw %%xmm1, %%xmm0\n\t"      \
  "pshufd $0xee, %%xmm0, %%xmm1\n\t" \
  "punpcklwd %%xmm1, %%xmm0\n\t"
#endif

// xmm0's four cells to base + 64h, 16 bytes apart (the output advances 4 bytes per input
// byte): from toven4 on each lane extracted to its cell; below, each lane shuffled to lane 0
// first (xmm1).
#if TOV_LEVEL >= 3
#define TOV_2L_LANE(at, k, base) "pextrd $" #k ", %%xmm0, " TOV_2L_X(at + 16 * k) "(" base ",%[i],4)\n\t"
#else
#define TOV_2L_LANE(at, k, base)       \
  "pshufd $" #k ", %%xmm0, %%xmm1\n\t" \
  "movd %%xmm1, " TOV_2L_X(at + 16 * k) "(" base ",%[i],4)\n\t"
#endif
#define TOV_2L_STORE(at, base)                         \
  "movd %%xmm0, " TOV_2L_X(at) "(" base ",%[i],4)\n\t" \
  TOV_2L_LANE(at, 1, base) TOV_2L_LANE(at, 2, base) TOV_2L_LANE(at, 3, base)

// acc(l, h) += xmm4 x s (A11 for layer 0, A00 for layer 1; its last use).
#define TOV_2L_ACCUMULATE(l, h)             \
  "mulps %%xmm7, %%xmm4\n\t"                \
  "addps " TOV_2L_ACCV(l, h) ", %%xmm4\n\t" \
  "movaps %%xmm4, " TOV_2L_ACCV(l, h) "\n\t"

// Half h's outputs and accumulator terms. Layer 0: N0re = ((A11 x Rz0) + (nRe x Rz1)) - (nIm x Iz1),
// N0im = ((A11 x Iz0) + (nRe x Iz1)) + (nIm x Rz1); layer 1: N1re = ((A00 x Rz1) + (nRe x
// Rz0)) - (ImG x Iz0), N1im = ((A00 x Iz1) + (nRe x Iz0)) + (ImG x Rz0); each times s.
#define TOV_2L_OUTPUTS(h, g)                          \
  "movaps " TOV_2L_Q_(h, A11) ", %%xmm4\n\t"          \
  "movaps " TOV_2L_Q_(h, NRE) ", %%xmm5\n\t"          \
  "movaps " TOV_2L_Q_(h, NIM) ", %%xmm6\n\t"          \
  "movaps " TOV_2L_Q_(h, SQ) ", %%xmm7\n\t"           \
  TOV_2L_NUM(h, 0, 1, RZ0, RZ1, IZ1, subps)           \
  TOV_2L_NUM(h, 1, 2, IZ0, IZ1, RZ1, addps)           \
  TOV_2L_CELLS TOV_2L_STORE(64 * h + 128 * g, "%[o]") \
  TOV_2L_ACCUMULATE(0, h)                             \
  "movaps " TOV_2L_Q_(h, A00) ", %%xmm4\n\t"          \
  "movaps " TOV_2L_Q_(h, IMG) ", %%xmm6\n\t"          \
  TOV_2L_NUM(h, 0, 1, RZ1, RZ0, IZ0, subps)           \
  TOV_2L_NUM(h, 1, 2, IZ1, IZ0, RZ0, addps)           \
  TOV_2L_CELLS                                        \
  "movl " TOV_2L_C(OUT1) ", %[t]\n\t"                 \
  TOV_2L_STORE(64 * h + 128 * g, "%[t]")              \
  TOV_2L_ACCUMULATE(1, h)

#define TOV_2L_OPERANDS                                                  \
  : [i] "+r"(i), [t] "=&r"(t), [u] "=&r"(u)                              \
  : [w] "r"(reinterpret_cast<uint8_t*>(&w) + TOV_2L_BIAS), [o] "r"(out0) \
  : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "cc", "memory"

// The full groups of one row: groups >= 1. acc: [layer][half], updated; scale: kOutScale.
template <int Antennas>
inline void fullGroupsSse(const SseRow& row, int groups, int32_t noiseVar, float scale, Vec128 (&acc)[2][2]) {
  SseWork w;
  const uintptr_t bytes = 32 * static_cast<uintptr_t>(groups);
  auto end = [bytes](const uint8_t* p, uintptr_t off) {
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) + off + bytes);
  };
  for (int a = 0; a < Antennas / 2; ++a) {
    w.chan[a][0] = end(row.chan[a], 0);
    w.chan[a][1] = end(row.chan[a], row.layer1);
    w.chan[a][2] = end(row.chan[a], row.odd);
  }
  for (int r = 0; r < Antennas; ++r) w.rx[r] = end(row.rx[r], 0);
  w.out1 = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(row.out[1]) + 4 * bytes);
  uint8_t* out0 = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(row.out[0]) + 4 * bytes);
  w.noise = set1I32<Vec128>(noiseVar);
  w.scale = set1F32<Vec128>(scale);
  w.swap = kSwapReIm;
  w.rot = (Vec128)(__v8hi){-1, 1, -1, 1, -1, 1, -1, 1};
  w.interleave = kInterleaveReIm;
  for (int l = 0; l < 2; ++l)
    for (int h = 0; h < 2; ++h) w.acc[l][h] = acc[l][h];
  int32_t i = -static_cast<int32_t>(bytes);
  uint32_t t, u;
  if constexpr (Antennas == 2) {
    // Half 1's outputs one group late, after the next group's half-0 pass: the loop enters
    // past them, and the last group's follow the loop.
    asm volatile(
        TOV_2L_PASS(0, 0, 0, 1, TOV_2L_FIN_, TOV_2L_NO_PART)
        "jmp 2f\n\t"
        "1:\n\t"
        TOV_2L_PASS(0, 0, 0, 1, TOV_2L_FIN_, TOV_2L_NO_PART)
        TOV_2L_OUTPUTS(1, -1)
        "2:\n\t"
        TOV_2L_PASS(1, 0, 0, 1, TOV_2L_FIN_, TOV_2L_NO_PART)
        TOV_2L_OUTPUTS(0, 0)
        "addl $32, %[i]\n\t"
        "jnz 1b\n\t"
        TOV_2L_OUTPUTS(1, -1)
        TOV_2L_OPERANDS);
  } else {
    asm volatile(
        "1:\n\t"
        TOV_2L_PASS(0, 0, 0, 1, TOV_2L_PART_, TOV_2L_NO_PART)
        TOV_2L_PASS(0, 1, 2, 3, TOV_2L_FIN_, TOV_2L_WITH_PART)
        TOV_2L_PASS(1, 0, 0, 1, TOV_2L_PART_, TOV_2L_NO_PART)
        TOV_2L_PASS(1, 1, 2, 3, TOV_2L_FIN_, TOV_2L_WITH_PART)
        TOV_2L_OUTPUTS(0, 0)
        TOV_2L_OUTPUTS(1, 0)
        "addl $32, %[i]\n\t"
        "jnz 1b\n\t"
        TOV_2L_OPERANDS);
  }
  for (int l = 0; l < 2; ++l)
    for (int h = 0; h < 2; ++h) acc[l][h] = w.acc[l][h];
}

}  // namespace tov::mimo::twolayer

#pragma GCC diagnostic pop
// clang-format on
