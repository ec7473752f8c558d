// The AVX level's full groups of a row (toveq5 and tover6, 2X2 and 2X4) in hand-placed
// registers: the same operations, operands and association as elementStep, which stays their
// plain C++ twin (the head and tail groups run through it, and the test-only twin runs it on
// every group for the tests to compare bit for bit). Included by kernel_2layer.h after
// elementStep, inside namespace twolayer.
//
// Why by hand: the loop is bound by its 256-bit loads and stores (memory operands included),
// which share two pipes on the processors this is tuned for (AMD family 25), and by the element
// step's latency (integer sums, reciprocal, products, packing: about 40 cycles), which a window
// of one element step does not cover. So the step is cut in two stages run one group apart:
// - the integer stage of group g+1 forms the nine quantities as floats into a frame buffer,
// - the float stage of group g reads them back as memory operands and stores the outputs,
// two buffers alternating, so that each stage's chain overlaps the other's. The integer stage
// forms its sums in passes over the antennas that share inputs (tover6: {G00, G11, ReG},
// {ImG, Iz0} from one (-Im h0, Re h0), {Rz0, Rz1, Iz1} from one y; toveq5, on 128-bit halves:
// {G00, ReG}, {G11, Rz1}, {ImG, Iz0}, {Rz0, Iz1}), each pass's sums and inputs in six registers.
//
// Register plan (32-bit code: 8 vector and 6 general registers besides esp and ebp):
//   tover6   ymm6, ymm7 the metric accumulators throughout; ymm0..ymm5 each pass's and the
//            float stage's values (listed there)
//   toveq5   ymm6, ymm7 the rotation's constants in the integer stage (the accumulators stay in
//            the frame); ymm0..ymm5 as in tover6
//   esi      the frame; eax the channel pointer of the antenna pair at the current group;
//   ecx, edx the odd antenna's offset and layer 1's (edx: the output pointer in the float
//            stage); ebx, edi the pair's receive rows relative to eax.
// Antennas 2 and 3 (2X4) are the same code on the second pair: eax moves by the second
// array's offset, ebx and edi take that pair's receive offsets.
#pragma once

// The hand-placed loops are laid out by hand, one operation per column, as their register
// plan reads: the formatter leaves this file alone.
// clang-format off

#if TOV_LEVEL >= 4

namespace avx {

// What the loop addresses through esi. The offsets are spelled out in the macros below.
struct alignas(32) Frame {
  Vec256 val[2][9];  // the quantities of two groups in flight, as floats, by Quantity
  Vec256 conj, swap, interleave, noise, scale;
  Vec256 acc0, acc1;
  uint32_t out;    // layer 0's output slot of the float stage's group; layer 1 at + outL1
  uint32_t outL1;
  uint32_t count;  // groups whose float stage is still to run
  uint32_t l1, odd, array1;
  uint32_t chan;   // channel pointer (eax) at the first group
  uint32_t qp[4];  // receive rows relative to the channel pointer of their pair
};
static_assert(offsetof(Frame, conj) == 576 && offsetof(Frame, swap) == 608 && offsetof(Frame, interleave) == 640 &&
              offsetof(Frame, noise) == 672 && offsetof(Frame, scale) == 704 && offsetof(Frame, acc0) == 736 &&
              offsetof(Frame, acc1) == 768 && offsetof(Frame, out) == 800 && offsetof(Frame, outL1) == 804 &&
              offsetof(Frame, count) == 808 && offsetof(Frame, l1) == 812 && offsetof(Frame, odd) == 816 &&
              offsetof(Frame, array1) == 820 && offsetof(Frame, chan) == 824 && offsetof(Frame, qp) == 828);

// Quantity q (Quantity's order) of buffer v.
#define AV_VAL(v, q) #v "*288+" #q "*32(%%esi)"
#define AV_A00(v) AV_VAL(v, 0)
#define AV_A11(v) AV_VAL(v, 1)
#define AV_NRE(v) AV_VAL(v, 2)
#define AV_NIM(v) AV_VAL(v, 3)
#define AV_IMG(v) AV_VAL(v, 4)
#define AV_RZ0(v) AV_VAL(v, 5)
#define AV_IZ0(v) AV_VAL(v, 6)
#define AV_RZ1(v) AV_VAL(v, 7)
#define AV_IZ1(v) AV_VAL(v, 8)
#define AV_CONJ "576(%%esi)"
#define AV_SWAP "608(%%esi)"
#define AV_ILV "640(%%esi)"
#define AV_NOISE "672(%%esi)"
#define AV_SCALE "704(%%esi)"
#define AV_ACC0 "736(%%esi)"
#define AV_ACC1 "768(%%esi)"
#define AV_OUT "800(%%esi)"
#define AV_OUTL1 "804(%%esi)"
#define AV_COUNT "808(%%esi)"
#define AV_L1 "812(%%esi)"
#define AV_ODD "816(%%esi)"
#define AV_ARRAY1 "820(%%esi)"
#define AV_CHAN "824(%%esi)"
#define AV_QP0 "828(%%esi)"
#define AV_QP1 "832(%%esi)"
#define AV_QP2 "836(%%esi)"
#define AV_QP3 "840(%%esi)"

// The streams of the pair's even antenna (A) and odd antenna (B), d bytes into the group.
#define AV_H0A(d) #d "(%%eax)"
#define AV_H1A(d) #d "(%%eax,%%edx)"
#define AV_YA(d) #d "(%%eax,%%ebx)"
#define AV_H0B(d) #d "(%%eax,%%ecx)"
#define AV_H1B(d) "14400+" #d "(%%eax)"
#define AV_YB(d) #d "(%%eax,%%edi)"
// From antennas 0 and 1 to 2 and 3, and back.
#define AV_PAIR1 "addl " AV_ARRAY1 ", %%eax\n\tmovl " AV_QP2 ", %%ebx\n\tmovl " AV_QP3 ", %%edi\n\t"
#define AV_PAIR0 "subl " AV_ARRAY1 ", %%eax\n\tmovl " AV_QP0 ", %%ebx\n\tmovl " AV_QP1 ", %%edi\n\t"

#define AV_OP2(op, a, d) op " " a ", " d "\n\t"
#define AV_OP3(op, a, b, d) op " " a ", " b ", " d "\n\t"
#define AV_Y(r) "%%ymm" #r
#define AV_X(r) "%%xmm" #r

// Four int16 pairs of xmm r into four cells 16 bytes apart from edx + off.
#define AV_CELLS4(r, off)                                                                                \
  "vmovd %%xmm" #r ", " #off "(%%edx)\n\tvpextrd $1, %%xmm" #r ", 16+" #off "(%%edx)\n\t"              \
  "vpextrd $2, %%xmm" #r ", 32+" #off "(%%edx)\n\tvpextrd $3, %%xmm" #r ", 48+" #off "(%%edx)\n\t"

// The loop: the integer stage one group ahead of the float stage, buffers 0 and 1 in turn. With
// four antennas the float stage sits between the integer stage's two halves (INTA, INTB), so
// that the window, which cannot hold the whole integer stage and the float stage, holds it
// with integer work on both sides (a few per cent); with two the integer stage is one part.
#define AV_PIPELINE(INTA, INTB, FLOAT, ENTER, LEAVE)                                                       \
  ENTER "movl " AV_CHAN ", %%eax\n\tmovl " AV_ODD ", %%ecx\n\tmovl " AV_QP0 ", %%ebx\n\tmovl " AV_QP1 ", %%edi\n\t" \
  INTA(0) INTB(0) "subl $1, " AV_COUNT "\n\tjz 3f\n\t"                                                      \
  "1:\n\t" INTA(1) FLOAT(0) INTB(1) "subl $1, " AV_COUNT "\n\tjz 4f\n\t"                                    \
  INTA(0) FLOAT(1) INTB(0) "subl $1, " AV_COUNT "\n\tjnz 1b\n\t"                                            \
  "3:\n\t" FLOAT(0) "jmp 5f\n\t"                                                                           \
  "4:\n\t" FLOAT(1)                                                                                        \
  "5:\n\t" LEAVE
// tover6 keeps the accumulators in ymm6 and ymm7, toveq5 in the frame.
#define R6_ENTER "vmovaps " AV_ACC0 ", %%ymm6\n\tvmovaps " AV_ACC1 ", %%ymm7\n\t"
#define R6_LEAVE "vmovaps %%ymm6, " AV_ACC0 "\n\tvmovaps %%ymm7, " AV_ACC1 "\n\t"

// ---- tover6: integer stage on 256-bit lanes --------------------------------------------------
// (-Im h, Re h) in place.
#define R6_ROT(r) AV_OP3("vpsignw", AV_CONJ, AV_Y(r), AV_Y(r)) AV_OP3("vpshufb", AV_SWAP, AV_Y(r), AV_Y(r))
#define R6_LD(m, r) AV_OP2("vmovdqu", m, AV_Y(r))
#define R6_MADD(a, b, d) AV_OP3("vpmaddwd", a, b, d)
#define R6_ADD(a, d) AV_OP3("vpaddd", a, d, d)
#define R6_CVT_STORE(r, m) AV_OP2("vcvtdq2ps", AV_Y(r), AV_Y(r)) AV_OP2("vmovaps", AV_Y(r), m)
// Pass 1: G00 in ymm2, G11 in ymm3, ReG in ymm4 (h0 ymm0, h1 ymm1, a term ymm5).
#define R6_P1_FIRST(h0, h1) \
  R6_LD(h0, 0) R6_LD(h1, 1) R6_MADD(AV_Y(0), AV_Y(0), AV_Y(2)) R6_MADD(AV_Y(1), AV_Y(1), AV_Y(3)) R6_MADD(AV_Y(1), AV_Y(0), AV_Y(4))
#define R6_P1_NEXT(h0, h1)                                                                       \
  R6_LD(h0, 0) R6_LD(h1, 1) R6_MADD(AV_Y(0), AV_Y(0), AV_Y(5)) R6_ADD(AV_Y(5), AV_Y(2))           \
  R6_MADD(AV_Y(1), AV_Y(1), AV_Y(5)) R6_ADD(AV_Y(5), AV_Y(3)) R6_MADD(AV_Y(1), AV_Y(0), AV_Y(5)) \
  R6_ADD(AV_Y(5), AV_Y(4))
#define R6_P1_END(v)                                                                        \
  R6_ADD(AV_NOISE, AV_Y(2)) R6_CVT_STORE(2, AV_A00(v)) R6_ADD(AV_NOISE, AV_Y(3)) R6_CVT_STORE(3, AV_A11(v)) \
  "vpxor %%xmm5, %%xmm5, %%xmm5\n\t" AV_OP3("vpsubd", AV_Y(4), AV_Y(5), AV_Y(4)) R6_CVT_STORE(4, AV_NRE(v))
// Pass 2: ImG in ymm1, Iz0 in ymm2 ((-Im h0, Re h0) ymm0, a term ymm3), the rotation's
// constants in ymm4 and ymm5.
#define R6_ROT45(r) AV_OP3("vpsignw", AV_Y(4), AV_Y(r), AV_Y(r)) AV_OP3("vpshufb", AV_Y(5), AV_Y(r), AV_Y(r))
#define R6_P2_CONSTS "vmovdqa " AV_CONJ ", %%ymm4\n\tvmovdqa " AV_SWAP ", %%ymm5\n\t"
#define R6_P2_FIRST(h0, h1, y) R6_LD(h0, 0) R6_ROT45(0) R6_MADD(h1, AV_Y(0), AV_Y(1)) R6_MADD(y, AV_Y(0), AV_Y(2))
// The first antenna of pass 2 is pass 1's last, whose h0 and h1 are still in ymm0 and ymm1.
#define R6_P2_REUSED(y) R6_ROT45(0) R6_MADD(AV_Y(1), AV_Y(0), AV_Y(1)) R6_MADD(y, AV_Y(0), AV_Y(2))
#define R6_P2_NEXT(h0, h1, y)                                                                                \
  R6_LD(h0, 0) R6_ROT45(0) R6_MADD(h1, AV_Y(0), AV_Y(3)) R6_ADD(AV_Y(3), AV_Y(1)) R6_MADD(y, AV_Y(0), AV_Y(3)) \
  R6_ADD(AV_Y(3), AV_Y(2))
#define R6_P2_END(v)                                                                                      \
  R6_CVT_STORE(2, AV_IZ0(v)) "vpxor %%xmm3, %%xmm3, %%xmm3\n\t" AV_OP3("vpsubd", AV_Y(1), AV_Y(3), AV_Y(3)) \
  R6_CVT_STORE(3, AV_NIM(v)) R6_CVT_STORE(1, AV_IMG(v))
// Pass 3: Rz0 in ymm1, Rz1 in ymm3, Iz1 in ymm4 (y ymm0, h1 then (-Im h1, Re h1) ymm2, a term ymm5).
#define R6_P3_FIRST(h0, h1, y) \
  R6_LD(y, 0) R6_MADD(h0, AV_Y(0), AV_Y(1)) R6_LD(h1, 2) R6_MADD(AV_Y(0), AV_Y(2), AV_Y(3)) R6_ROT(2) R6_MADD(AV_Y(0), AV_Y(2), AV_Y(4))
#define R6_P3_NEXT(h0, h1, y)                                                                                  \
  R6_LD(y, 0) R6_MADD(h0, AV_Y(0), AV_Y(5)) R6_ADD(AV_Y(5), AV_Y(1)) R6_LD(h1, 2) R6_MADD(AV_Y(0), AV_Y(2), AV_Y(5)) \
  R6_ADD(AV_Y(5), AV_Y(3)) R6_ROT(2) R6_MADD(AV_Y(0), AV_Y(2), AV_Y(5)) R6_ADD(AV_Y(5), AV_Y(4))
#define R6_P3_END(v) R6_CVT_STORE(1, AV_RZ0(v)) R6_CVT_STORE(3, AV_RZ1(v)) R6_CVT_STORE(4, AV_IZ1(v))

#define R6_A2(p) R6_##p##_FIRST(AV_H0A(0), AV_H1A(0)) R6_##p##_NEXT(AV_H0B(0), AV_H1B(0))
#define R6_AY2(p) R6_##p##_FIRST(AV_H0A(0), AV_H1A(0), AV_YA(0)) R6_##p##_NEXT(AV_H0B(0), AV_H1B(0), AV_YB(0))
#define R6_AN(p) R6_##p##_NEXT(AV_H0A(0), AV_H1A(0)) R6_##p##_NEXT(AV_H0B(0), AV_H1B(0))
#define R6_AYN(p) R6_##p##_NEXT(AV_H0A(0), AV_H1A(0), AV_YA(0)) R6_##p##_NEXT(AV_H0B(0), AV_H1B(0), AV_YB(0))
#define R6_INT2A(v) \
  "movl " AV_L1 ", %%edx\n\t" R6_A2(P1) R6_P1_END(v) R6_P2_CONSTS R6_P2_REUSED(AV_YB(0))     \
  R6_P2_NEXT(AV_H0A(0), AV_H1A(0), AV_YA(0)) R6_P2_END(v) R6_AY2(P3) R6_P3_END(v) "addl $32, %%eax\n\t"
#define R6_INT2B(v)
// Four antennas: each pass over one pair and then the other, alternating which comes first.
#define R6_INT4A(v)                                                                                    \
  "movl " AV_L1 ", %%edx\n\t" R6_A2(P1) AV_PAIR1 R6_AN(P1) R6_P1_END(v) R6_P2_CONSTS R6_P2_REUSED(AV_YB(0)) \
  R6_P2_NEXT(AV_H0A(0), AV_H1A(0), AV_YA(0)) AV_PAIR0 R6_AYN(P2) R6_P2_END(v)
#define R6_INT4B(v) \
  "movl " AV_L1 ", %%edx\n\t" R6_AY2(P3) AV_PAIR1 R6_AYN(P3) R6_P3_END(v) AV_PAIR0 "addl $32, %%eax\n\t"

// ---- tover6: float stage -------------------------------------------------------------------
// ymm0 nRe, ymm1 det then s, ymm2 A11 then A00, ymm3 nIm then ImG, ymm4 and ymm5 a layer's
// outputs. The fused forms of floatPart: det = fma(-nIm, nIm, fmsub(A11, A00, nRe nRe)), the
// accumulators fma(s, A11, acc0) and fma(s, A00, acc1), each output (fma(., ., fma(., ., nRe x)) x s).
#define R6_PACK_STORE                                                                                \
  AV_OP3("vpackssdw", AV_Y(5), AV_Y(4), AV_Y(4)) AV_OP3("vpshufb", AV_ILV, AV_Y(4), AV_Y(4)) AV_CELLS4(4, 0) \
  "vextracti128 $1, %%ymm4, %%xmm5\n\t" AV_CELLS4(5, 64)
// A layer's outputs to edx: re = fma(-C, u, fma(A, y, nRe x)) and im = fma(C, x, fma(A, w, nRe u)),
// A in ymm2 and C in ymm3 (layers as in Q5_LAYER).
#define R6_LAYER(x, y, u, w)                                                                                  \
  AV_OP3("vmulps", x, AV_Y(0), AV_Y(4)) AV_OP3("vfmadd231ps", y, AV_Y(2), AV_Y(4)) AV_OP3("vfnmadd231ps", u, AV_Y(3), AV_Y(4)) \
  AV_OP3("vmulps", AV_Y(1), AV_Y(4), AV_Y(4)) AV_OP2("vcvtps2dq", AV_Y(4), AV_Y(4)) AV_OP3("vmulps", u, AV_Y(0), AV_Y(5))  \
  AV_OP3("vfmadd231ps", w, AV_Y(2), AV_Y(5)) AV_OP3("vfmadd231ps", x, AV_Y(3), AV_Y(5)) AV_OP3("vmulps", AV_Y(1), AV_Y(5), AV_Y(5)) \
  AV_OP2("vcvtps2dq", AV_Y(5), AV_Y(5)) R6_PACK_STORE
#define R6_FLOAT(v)                                                                                           \
  AV_OP2("vmovaps", AV_NRE(v), AV_Y(0)) AV_OP2("vmovaps", AV_A11(v), AV_Y(2)) AV_OP2("vmovaps", AV_NIM(v), AV_Y(3)) \
  AV_OP2("vmovaps", AV_A00(v), AV_Y(4)) AV_OP3("vmulps", AV_Y(0), AV_Y(0), AV_Y(1))                              \
  AV_OP3("vfmsub231ps", AV_Y(4), AV_Y(2), AV_Y(1)) AV_OP3("vfnmadd231ps", AV_Y(3), AV_Y(3), AV_Y(1))              \
  AV_OP2("vrcpps", AV_Y(1), AV_Y(1)) AV_OP3("vmulps", AV_SCALE, AV_Y(1), AV_Y(1))                               \
  AV_OP3("vfmadd231ps", AV_Y(1), AV_Y(2), AV_Y(6)) AV_OP3("vfmadd231ps", AV_Y(4), AV_Y(1), AV_Y(7))              \
  "movl " AV_OUT ", %%edx\n\t" R6_LAYER(AV_RZ1(v), AV_RZ0(v), AV_IZ1(v), AV_IZ0(v))                          \
  AV_OP2("vmovaps", AV_A00(v), AV_Y(2)) AV_OP2("vmovaps", AV_IMG(v), AV_Y(3))                                   \
  "addl " AV_OUTL1 ", %%edx\n\t" R6_LAYER(AV_RZ0(v), AV_RZ1(v), AV_IZ0(v), AV_IZ1(v)) "addl $128, " AV_OUT "\n\t"

// ---- toveq5: integer stage on 128-bit halves, joined for the conversion ------------------------
// Four passes of two sums ({G00, ReG}, {G11, Rz1}, {ImG, Iz0}, {Rz0, Iz1}), each sum as a low half
// (bytes 0 to 15 of the group) and a high half; the halves join into one 256-bit value (the low
// half's register) just before the conversion, as Source::get joins them. xmm6 and xmm7 hold the
// rotation's constants (the accumulators stay in the frame).
#define Q5_ROT(r) AV_OP3("vpsignw", AV_X(6), AV_X(r), AV_X(r)) AV_OP3("vpshufb", AV_X(7), AV_X(r), AV_X(r))
#define Q5_LD(m, r) AV_OP2("vmovdqu", m, AV_X(r))
#define Q5_MADD(a, b, d) AV_OP3("vpmaddwd", a, b, d)
#define Q5_ADD(a, d) AV_OP3("vpaddd", a, d, d)
#define Q5_NEG(r) AV_OP3("vpsubd", AV_X(r), AV_X(3), AV_X(r))  // xmm3 zero
#define Q5_JOIN_CVT_STORE(lo, hi, m) \
  "vinsertf128 $1, %%xmm" #hi ", %%ymm" #lo ", %%ymm" #lo "\n\t" AV_OP2("vcvtdq2ps", AV_Y(lo), AV_Y(lo)) AV_OP2("vmovaps", AV_Y(lo), m)
// Passes A, B and D take each antenna's inputs as one 256-bit load: the low half in xmm0 is
// read (every result to a sum or to xmm3), then xmm0 takes the high half. Their sums: the low
// half's in xmm1 and xmm2, the high half's in xmm4 and xmm5. The first antenna forms them, the
// others add a term (xmm3) to them.
#define Q5_LD256(m) AV_OP2("vmovdqu", m, AV_Y(0))
#define Q5_HIGH "vextractf128 $1, %%ymm0, %%xmm0\n\t"
#define Q5_ROT3 AV_OP3("vpsignw", AV_X(6), AV_X(0), AV_X(3)) AV_OP3("vpshufb", AV_X(7), AV_X(3), AV_X(3))
#define Q5_TERM(a, b, s) Q5_MADD(a, b, AV_X(3)) Q5_ADD(AV_X(3), AV_X(s))
// Passes A (G00, ReG: a = h0, b = h1) and B (G11, Rz1: a = h1, b = y): a's square and a x b.
#define Q5_SQ_FIRST(a, b)                                                                                   \
  Q5_LD256(a(0)) Q5_MADD(AV_X(0), AV_X(0), AV_X(1)) Q5_MADD(b(0), AV_X(0), AV_X(2)) Q5_HIGH                 \
  Q5_MADD(AV_X(0), AV_X(0), AV_X(4)) Q5_MADD(b(16), AV_X(0), AV_X(5))
#define Q5_SQ_NEXT(a, b)                                                                                    \
  Q5_LD256(a(0)) Q5_TERM(AV_X(0), AV_X(0), 1) Q5_TERM(b(0), AV_X(0), 2) Q5_HIGH Q5_TERM(AV_X(0), AV_X(0), 4) \
  Q5_TERM(b(16), AV_X(0), 5)
#define Q5_PA_FIRST(h0, h1, y) Q5_SQ_FIRST(h0, h1)
#define Q5_PA_NEXT(h0, h1, y) Q5_SQ_NEXT(h0, h1)
#define Q5_PB_FIRST(h0, h1, y) Q5_SQ_FIRST(h1, y)
#define Q5_PB_NEXT(h0, h1, y) Q5_SQ_NEXT(h1, y)
// Pass D: Rz0 (h0 loaded), Iz1 ((-Im h1, Re h1) into xmm3 from h1 loaded).
#define Q5_PD_FIRST(h0, h1, y)                                                                               \
  Q5_LD256(h0(0)) Q5_MADD(y(0), AV_X(0), AV_X(1)) Q5_HIGH Q5_MADD(y(16), AV_X(0), AV_X(4)) Q5_LD256(h1(0))   \
  Q5_ROT3 Q5_MADD(y(0), AV_X(3), AV_X(2)) Q5_HIGH Q5_ROT3 Q5_MADD(y(16), AV_X(3), AV_X(5))
#define Q5_PD_NEXT(h0, h1, y)                                                                                \
  Q5_LD256(h0(0)) Q5_TERM(y(0), AV_X(0), 1) Q5_HIGH Q5_TERM(y(16), AV_X(0), 4) Q5_LD256(h1(0)) Q5_ROT3       \
  Q5_TERM(y(0), AV_X(3), 2) Q5_HIGH Q5_ROT3 Q5_TERM(y(16), AV_X(3), 5)
#define Q5_W2(p) Q5_##p##_FIRST(AV_H0A, AV_H1A, AV_YA) Q5_##p##_NEXT(AV_H0B, AV_H1B, AV_YB)
#define Q5_W4(p) Q5_W2(p) AV_PAIR1 Q5_##p##_NEXT(AV_H0A, AV_H1A, AV_YA) Q5_##p##_NEXT(AV_H0B, AV_H1B, AV_YB)
#define Q5_W4R(p) Q5_W2(p) AV_PAIR0 Q5_##p##_NEXT(AV_H0A, AV_H1A, AV_YA) Q5_##p##_NEXT(AV_H0B, AV_H1B, AV_YB)
// Pass C: ImG, Iz0, both from (-Im h0, Re h0), used twice, so half by half with 128-bit loads:
// the low half's sums in xmm1 and xmm2, then the high half's in xmm4 and xmm5.
#define Q5_PC_FIRST(d, s, t, h0, h1, y) \
  Q5_LD(h0(d), 0) Q5_ROT(0) Q5_MADD(h1(d), AV_X(0), AV_X(s)) Q5_MADD(y(d), AV_X(0), AV_X(t))
#define Q5_PC_NEXT(d, s, t, h0, h1, y)                                                                  \
  Q5_LD(h0(d), 0) Q5_ROT(0) Q5_MADD(h1(d), AV_X(0), AV_X(3)) Q5_ADD(AV_X(3), AV_X(s)) Q5_MADD(y(d), AV_X(0), AV_X(3)) \
  Q5_ADD(AV_X(3), AV_X(t))
#define Q5_PC2                                                                                         \
  Q5_PC_FIRST(0, 1, 2, AV_H0A, AV_H1A, AV_YA) Q5_PC_NEXT(0, 1, 2, AV_H0B, AV_H1B, AV_YB)               \
  Q5_PC_FIRST(16, 4, 5, AV_H0A, AV_H1A, AV_YA) Q5_PC_NEXT(16, 4, 5, AV_H0B, AV_H1B, AV_YB)
#define Q5_PC4                                                                                          \
  Q5_PC_FIRST(0, 1, 2, AV_H0A, AV_H1A, AV_YA) Q5_PC_NEXT(0, 1, 2, AV_H0B, AV_H1B, AV_YB) AV_PAIR1      \
  Q5_PC_NEXT(0, 1, 2, AV_H0A, AV_H1A, AV_YA) Q5_PC_NEXT(0, 1, 2, AV_H0B, AV_H1B, AV_YB)                \
  Q5_PC_FIRST(16, 4, 5, AV_H0A, AV_H1A, AV_YA) Q5_PC_NEXT(16, 4, 5, AV_H0B, AV_H1B, AV_YB) AV_PAIR0    \
  Q5_PC_NEXT(16, 4, 5, AV_H0A, AV_H1A, AV_YA) Q5_PC_NEXT(16, 4, 5, AV_H0B, AV_H1B, AV_YB)
// The passes and their ends; with four antennas A ends on the second pair, B and C on the first,
// D on the second (and the stage returns to the first).
#define Q5_PASSES_A(PA, PB, v)                                                                         \
  "movl " AV_L1 ", %%edx\n\tvmovdqa " AV_CONJ ", %%xmm6\n\tvmovdqa " AV_SWAP ", %%xmm7\n\t"             \
  PA Q5_ADD(AV_NOISE, AV_X(1)) Q5_ADD(AV_NOISE, AV_X(4)) Q5_JOIN_CVT_STORE(1, 4, AV_A00(v))            \
  "vpxor %%xmm3, %%xmm3, %%xmm3\n\t" Q5_NEG(2) Q5_NEG(5) Q5_JOIN_CVT_STORE(2, 5, AV_NRE(v))             \
  PB Q5_ADD(AV_NOISE, AV_X(1)) Q5_ADD(AV_NOISE, AV_X(4)) Q5_JOIN_CVT_STORE(1, 4, AV_A11(v))            \
  Q5_JOIN_CVT_STORE(2, 5, AV_RZ1(v))
#define Q5_PASSES_B(PC, PD, BACK, v)                                                                   \
  "movl " AV_L1 ", %%edx\n\t"                                                                           \
  PC Q5_JOIN_CVT_STORE(2, 5, AV_IZ0(v)) "vpxor %%xmm3, %%xmm3, %%xmm3\n\t"                             \
  AV_OP3("vpsubd", AV_X(1), AV_X(3), AV_X(2)) AV_OP3("vpsubd", AV_X(4), AV_X(3), AV_X(5))              \
  Q5_JOIN_CVT_STORE(2, 5, AV_NIM(v)) Q5_JOIN_CVT_STORE(1, 4, AV_IMG(v))                                \
  PD Q5_JOIN_CVT_STORE(1, 4, AV_RZ0(v)) Q5_JOIN_CVT_STORE(2, 5, AV_IZ1(v)) BACK "addl $32, %%eax\n\t"
#define Q5_INT2A(v) Q5_PASSES_A(Q5_W2(PA), Q5_W2(PB), v) Q5_PASSES_B(Q5_PC2, Q5_W2(PD), "", v)
#define Q5_INT2B(v)
#define Q5_INT4A(v) Q5_PASSES_A(Q5_W4(PA), Q5_W4R(PB), v)
#define Q5_INT4B(v) Q5_PASSES_B(Q5_PC4, Q5_W4(PD), AV_PAIR0, v)
// ---- toveq5: float stage -------------------------------------------------------------------------
// ymm0 nRe, ymm3 nIm then ImG, ymm1 s; A11 and A00 as memory operands; ymm2, ymm4, ymm5 terms and
// a layer's outputs. The unfused forms of floatPart: det = ((A11 x A00) - nRe nRe) - nIm nIm,
// acc0 + A11 s and acc1 + A00 s, each output ((nRe x + A x) -/+ (nIm|ImG) x) x s.
#define Q5_PACK_STORE                                                                                 \
  AV_OP3("vpackssdw", AV_X(5), AV_X(4), AV_X(2)) AV_OP3("vpshufb", AV_ILV, AV_X(2), AV_X(2)) AV_CELLS4(2, 0) \
  "vextractf128 $1, %%ymm4, %%xmm4\n\tvextractf128 $1, %%ymm5, %%xmm5\n\t"                            \
  AV_OP3("vpackssdw", AV_X(5), AV_X(4), AV_X(4)) AV_OP3("vpshufb", AV_ILV, AV_X(4), AV_X(4)) AV_CELLS4(4, 64)
// A layer's outputs to edx: re = ((nRe x) + A y) - C u and im = ((nRe u) + A w) + C x, A in ymm2
// and C in ymm3 (layer 0: A11, nIm and x, y, u, w = Rz1, Rz0, Iz1, Iz0; layer 1: A00, ImG and
// Rz0, Rz1, Iz0, Iz1); ymm2 is used up.
#define Q5_LAYER(x, y, u, w)                                                                                  \
  AV_OP3("vmulps", x, AV_Y(0), AV_Y(4)) AV_OP3("vmulps", y, AV_Y(2), AV_Y(5)) AV_OP3("vaddps", AV_Y(5), AV_Y(4), AV_Y(4)) \
  AV_OP3("vmulps", u, AV_Y(3), AV_Y(5)) AV_OP3("vsubps", AV_Y(5), AV_Y(4), AV_Y(4)) AV_OP3("vmulps", AV_Y(1), AV_Y(4), AV_Y(4)) \
  AV_OP2("vcvtps2dq", AV_Y(4), AV_Y(4)) AV_OP3("vmulps", u, AV_Y(0), AV_Y(5)) AV_OP3("vmulps", w, AV_Y(2), AV_Y(2))       \
  AV_OP3("vaddps", AV_Y(2), AV_Y(5), AV_Y(5)) AV_OP3("vmulps", x, AV_Y(3), AV_Y(2)) AV_OP3("vaddps", AV_Y(2), AV_Y(5), AV_Y(5)) \
  AV_OP3("vmulps", AV_Y(1), AV_Y(5), AV_Y(5)) AV_OP2("vcvtps2dq", AV_Y(5), AV_Y(5)) Q5_PACK_STORE
#define Q5_FLOAT(v)                                                                                           \
  AV_OP2("vmovaps", AV_NRE(v), AV_Y(0)) AV_OP2("vmovaps", AV_NIM(v), AV_Y(3))                                   \
  AV_OP3("vmulps", AV_Y(0), AV_Y(0), AV_Y(1)) AV_OP2("vmovaps", AV_A11(v), AV_Y(2))                             \
  AV_OP3("vmulps", AV_A00(v), AV_Y(2), AV_Y(4)) AV_OP3("vsubps", AV_Y(1), AV_Y(4), AV_Y(1))                     \
  AV_OP3("vmulps", AV_Y(3), AV_Y(3), AV_Y(4)) AV_OP3("vsubps", AV_Y(4), AV_Y(1), AV_Y(1))                       \
  AV_OP2("vrcpps", AV_Y(1), AV_Y(1)) AV_OP3("vmulps", AV_SCALE, AV_Y(1), AV_Y(1))                               \
  AV_OP3("vmulps", AV_Y(1), AV_Y(2), AV_Y(4)) AV_OP3("vaddps", AV_ACC0, AV_Y(4), AV_Y(4))                      \
  AV_OP2("vmovaps", AV_Y(4), AV_ACC0) AV_OP3("vmulps", AV_A00(v), AV_Y(1), AV_Y(4))                             \
  AV_OP3("vaddps", AV_ACC1, AV_Y(4), AV_Y(4)) AV_OP2("vmovaps", AV_Y(4), AV_ACC1)                               \
  "movl " AV_OUT ", %%edx\n\t" Q5_LAYER(AV_RZ1(v), AV_RZ0(v), AV_IZ1(v), AV_IZ0(v))                          \
  AV_OP2("vmovaps", AV_A00(v), AV_Y(2)) AV_OP2("vmovaps", AV_IMG(v), AV_Y(3))                                   \
  "addl " AV_OUTL1 ", %%edx\n\t" Q5_LAYER(AV_RZ0(v), AV_RZ1(v), AV_IZ0(v), AV_IZ1(v)) "addl $128, " AV_OUT "\n\t"

// Runs `groups` (at least 1) full groups from the streams' current group and advances them.
template <int Antennas>
TOV_INLINE void fullGroups(RowStreams<Antennas>& s, const PlaneOffsets& L, int32_t noiseVar, int groups, Accumulators& acc) {
  Frame f;
  f.conj = broadcast<Vec256>(kConjSign);
  f.swap = broadcast<Vec256>(kSwapReIm);
  f.interleave = broadcast<Vec256>(kInterleaveReIm);
  f.noise = set1I32<Vec256>(noiseVar);
  f.scale = set1F32<Vec256>(kOutScale);
  f.acc0 = acc.layer0;
  f.acc1 = acc.layer1;
  const uintptr_t chan = reinterpret_cast<uintptr_t>(s.chan);
  f.out = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.out));
  f.outL1 = static_cast<uint32_t>(L.outLayer1);
  f.count = static_cast<uint32_t>(groups);
  f.l1 = static_cast<uint32_t>(L.layer1);
  f.odd = static_cast<uint32_t>(L.odd);
  f.array1 = static_cast<uint32_t>(L.array1);
  f.chan = static_cast<uint32_t>(chan);
  for (int r = 0; r < 4; ++r)
    f.qp[r] = r < Antennas ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.rx) + s.rxOff[r] - chan -
                                                   (r >= 2 ? L.array1 : 0))
                           : 0;
  int a, b, c, d, e;  // the general registers the loop uses
#define AV_ASM(INT, FLOAT, ENTER, LEAVE)                               \
  asm volatile(AV_PIPELINE(INT##A, INT##B, FLOAT, ENTER, LEAVE)        \
               : "=&a"(a), "=&b"(b), "=&c"(c), "=&d"(d), "=&D"(e)      \
               : "S"(&f)                                               \
               : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "cc", "memory")
  if constexpr (kTraits.mmse.fused) {
    if constexpr (Antennas == 2) AV_ASM(R6_INT2, R6_FLOAT, R6_ENTER, R6_LEAVE);
    else AV_ASM(R6_INT4, R6_FLOAT, R6_ENTER, R6_LEAVE);
  } else {
    if constexpr (Antennas == 2) AV_ASM(Q5_INT2, Q5_FLOAT, "", "");
    else AV_ASM(Q5_INT4, Q5_FLOAT, "", "");
  }
#undef AV_ASM
  acc.layer0 = f.acc0;
  acc.layer1 = f.acc1;
  s.chan += 32 * groups;
  s.rx += 32 * groups;
  s.out += 128 * groups;
}

// Lanes 4 to 7 and 0 to 3 exchanged.
TOV_INLINE Vec256 swapHalves(Vec256 v) { return insertHalfF32(insertHalfF32(v, extractHalf(v, 1), 0), extractHalf(v, 0), 1); }

// One row. A 32-byte load that crosses a cache line costs about as much as two, and a stream
// that starts 16 bytes past a 32-byte boundary (a 16-byte aligned buffer) has every other
// group's load cross one. When more of the row's loads start so than on a boundary, the row
// runs its groups 4 elements later: elements 0 to 3 as a tail group, then groups of 8 whose
// lanes hold lanes 4 to 7 and 0 to 3 of the row's groups (so with the accumulators' halves
// exchanged), then elements 8G - 4 to 8G - 1 as a tail group on the exchanged accumulators,
// unless the row's own tail group completes the last one. Every lane still collects its
// elements in order, so the sums are the same.
template <int Antennas>
TOV_INLINE bool laterGroups(const RowStreams<Antennas>& s, const PlaneOffsets& L) {
  int score = 0;  // loads per group the shift keeps off a line boundary, less those it puts on one
  auto weigh = [&score](const uint8_t* p, int loads) TOV_INLINE_LAMBDA {
    const uintptr_t r = reinterpret_cast<uintptr_t>(p) & 31;
    score += r == 16 ? loads : r == 0 ? -loads : 0;
  };
  for (int r = 0; r < Antennas; ++r) {
    weigh(chanAt(s.chan, L, r, 0), 3);
    weigh(chanAt(s.chan, L, r, 1), 3);
    weigh(s.rx + s.rxOff[r], 2);
  }
  return score > 0;
}

template <int Antennas>
TOV_INLINE void walkRow(RowStreams<Antennas>& s, const PlaneOffsets& L, int32_t noiseVar, int groups, bool tail,
                      Accumulators& acc) {
  if (groups < 2 || !laterGroups(s, L)) {
    if (groups > 0) fullGroups(s, L, noiseVar, groups, acc);
    if (tail) elementStep<Antennas, true>(s, L, noiseVar, acc);
    return;
  }
  elementStep<Antennas, true>(s, L, noiseVar, acc);
  s.chan += 16;
  s.rx += 16;
  s.out += 64;
  acc.layer0 = swapHalves(acc.layer0);
  acc.layer1 = swapHalves(acc.layer1);
  fullGroups(s, L, noiseVar, tail ? groups : groups - 1, acc);
  if (!tail) elementStep<Antennas, true>(s, L, noiseVar, acc);
  acc.layer0 = swapHalves(acc.layer0);
  acc.layer1 = swapHalves(acc.layer1);
}

#undef AV_VAL
#undef AV_A00
#undef AV_A11
#undef AV_NRE
#undef AV_NIM
#undef AV_IMG
#undef AV_RZ0
#undef AV_IZ0
#undef AV_RZ1
#undef AV_IZ1
#undef AV_CONJ
#undef AV_SWAP
#undef AV_ILV
#undef AV_NOISE
#undef AV_SCALE
#undef AV_ACC0
#undef AV_ACC1
#undef AV_OUT
#undef AV_OUTL1
#undef AV_COUNT
#undef AV_L1
#undef AV_ODD
#undef AV_ARRAY1
#undef AV_CHAN
#undef AV_QP0
#undef AV_QP1
#undef AV_QP2
#undef AV_QP3
#undef AV_H0A
#undef AV_H1A
#undef AV_YA
#undef AV_H0B
#undef AV_H1B
#undef AV_YB
#undef AV_PAIR1
#undef AV_PAIR0
#undef AV_OP2
#undef AV_OP3
#undef AV_Y
#undef AV_X
#undef AV_CELLS4
#undef AV_PIPELINE

}  // namespace avx

#endif  // TOV_LEVEL >= 4
// clang-format on
