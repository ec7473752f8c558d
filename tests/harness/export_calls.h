// Every export of a deliverable as data: a Call names the export, its argument words, the
// buffers they point to and which bytes of each output the call may write. The cross-export
// sweeps (guard pages, calling convention, threads) run the same calls under different
// placements and callers and compare the outcomes. Header-only: shared by the tests and the
// fuzz targets.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harness/api.h"
#include "harness/guard.h"
#include "harness/probe.h"
#include "tov.h"

namespace tovtest::calls {

// Calls a stdcall function with n 32-bit argument words, as compiled C would.
inline uint32_t invokeWords(const void* address, const uint32_t* w, int n) {
  using W = uint32_t;
  void* fn = const_cast<void*>(address);
  switch (n) {
    case 0: return reinterpret_cast<W(TOV_STDCALL*)()>(fn)();
    case 3: return reinterpret_cast<W(TOV_STDCALL*)(W, W, W)>(fn)(w[0], w[1], w[2]);
    case 5: return reinterpret_cast<W(TOV_STDCALL*)(W, W, W, W, W)>(fn)(w[0], w[1], w[2], w[3], w[4]);
    case 7: return reinterpret_cast<W(TOV_STDCALL*)(W, W, W, W, W, W, W)>(fn)(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    case 14:
      return reinterpret_cast<W(TOV_STDCALL*)(W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(fn)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13]);
  }
  return 0xDEADDEADu;
}

// An address inside an inaccessible page: for pointers that must be non-NULL but that no
// call may follow (the unused receive-table entries, the second channel array of the
// two-antenna variants). Following one faults at once.
inline uintptr_t poisonAddress() {
  static GuardedBuffer* page = new GuardedBuffer(1);
  return reinterpret_cast<uintptr_t>(page->atStart()) - pageSize() / 2;
}

struct Buffer {
  std::vector<uint8_t> init;      // content before the call (inputs: data; outputs: canary)
  bool output = false;            // compared after the call
  std::vector<uint8_t> writable;  // outputs: 1 where the call may write (empty: nowhere)
};

// Buffer `buffer` holds at byte `at` the address of buffer `target` plus `offset`
// (target -1: the poison address).
struct Fixup {
  int buffer;
  size_t at;
  int target;
  int32_t offset;
};

struct Arg {
  int buffer = -1;  // >= 0: the address of that buffer plus offset
  int32_t offset = 0;
  uint32_t value = 0;   // buffer == -1: this literal word
  bool poison = false;  // the poison address
};

struct Call {
  int exportIndex = 0;
  std::string name;
  int probe = -1;              // the probe double's answer: -1 the processor's, 0 no, 1 yes
  bool floatingPoint = false;  // results depend on the caller's rounding mode
  std::vector<Arg> args;
  std::vector<Buffer> buffers;
  std::vector<Fixup> fixups;
};

enum class Placement { kHeap, kGuardAfter, kGuardBefore };

// The buffers of a call in memory, and its argument words.
class Placed {
 public:
  Placed(const Call& call, Placement placement) : call_(call) {
    const size_t nb = call.buffers.size();
    ptr_.resize(nb);
    for (size_t b = 0; b < nb; ++b) {
      const size_t n = call.buffers[b].init.size();
      if (placement == Placement::kHeap) {
        heap_.emplace_back(n + 64, 0x5A);
        ptr_[b] = heap_.back().data() + 32;
      } else {
        guards_.push_back(std::make_unique<GuardedBuffer>(n));
        ptr_[b] = placement == Placement::kGuardAfter ? guards_.back()->atEnd(n) : guards_.back()->atStart();
      }
      if (n) memcpy(ptr_[b], call.buffers[b].init.data(), n);
    }
    for (const Fixup& f : call.fixups) {
      const uint32_t a = f.target < 0 ? static_cast<uint32_t>(poisonAddress())
                                      : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr_[f.target]) + f.offset);
      memcpy(ptr_[f.buffer] + f.at, &a, 4);
    }
    // Inputs become read-only pages: a write to one faults, and reading them must still work.
    if (placement != Placement::kHeap)
      for (size_t b = 0; b < nb; ++b)
        if (!call.buffers[b].output) guards_[b]->setReadOnly(true);
    for (const Arg& a : call.args) {
      if (a.poison) {
        words_.push_back(static_cast<uint32_t>(poisonAddress()));
      } else if (a.buffer >= 0) {
        words_.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr_[a.buffer]) + a.offset));
      } else {
        words_.push_back(a.value);
      }
    }
  }
  const uint32_t* words() const { return words_.data(); }
  int wordCount() const { return static_cast<int>(words_.size()); }
  const uint8_t* buffer(int b) const { return ptr_[b]; }

  // The call's outputs (every output buffer whole) after it ran; and what went wrong with the
  // bytes it must not change: inputs, and output bytes outside their writable mask.
  std::vector<std::vector<uint8_t>> outputs() const {
    std::vector<std::vector<uint8_t>> out;
    for (size_t b = 0; b < call_.buffers.size(); ++b)
      if (call_.buffers[b].output) out.emplace_back(ptr_[b], ptr_[b] + call_.buffers[b].init.size());
    return out;
  }
  std::string damage() const {
    std::string msg;
    for (size_t b = 0; b < call_.buffers.size(); ++b) {
      const Buffer& buf = call_.buffers[b];
      for (size_t i = 0; i < buf.init.size(); ++i) {
        if (ptr_[b][i] == buf.init[i]) continue;
        const bool mayWrite = buf.output && i < buf.writable.size() && buf.writable[i];
        if (mayWrite || isFixedUp(b, i)) continue;
        msg += "buffer " + std::to_string(b) + (buf.output ? " (output)" : " (input)") + " byte " + std::to_string(i) +
            " changed; ";
        break;
      }
    }
    return msg;
  }

 private:
  bool isFixedUp(size_t b, size_t i) const {
    for (const Fixup& f : call_.fixups)
      if (static_cast<size_t>(f.buffer) == b && i >= f.at && i < f.at + 4) return true;
    return false;
  }
  const Call& call_;
  std::vector<std::vector<uint8_t>> heap_;
  std::vector<std::unique_ptr<GuardedBuffer>> guards_;
  std::vector<uint8_t*> ptr_;
  std::vector<uint32_t> words_;
};

struct Outcome {
  uint32_t status = 0;
  std::vector<std::vector<uint8_t>> outputs;
  std::string damage;
  bool operator==(const Outcome& o) const { return status == o.status && outputs == o.outputs; }
};

// Runs a call through a C function pointer, as an ordinary caller does. setProbe false leaves
// the probe double's answer to the caller (threads share it).
inline Outcome run(const Api& api, const Call& call, Placement placement, bool setProbe = true) {
  Placed p(call, placement);
  if (setProbe && call.probe >= 0) probeDoubleReset(call.probe);
  Outcome o;
  o.status = invokeWords(exportAddress(api, call.exportIndex), p.words(), p.wordCount());
  if (setProbe && call.probe >= 0) probeDoubleReset(-1);
  o.outputs = p.outputs();
  o.damage = p.damage();
  return o;
}

// ---- builders -------------------------------------------------------------------------------

inline std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}
inline std::vector<uint8_t> canary(size_t n) { return std::vector<uint8_t>(n, 0xC3); }
inline Arg word(uint32_t v) { return Arg{-1, 0, v, false}; }
inline Arg pointer(int buffer, int32_t offset = 0) { return Arg{buffer, offset, 0, false}; }
inline Arg null() { return word(0); }
inline int addBuffer(Call& c, std::vector<uint8_t> init, bool output, std::vector<uint8_t> writable = {}) {
  c.buffers.push_back(Buffer{std::move(init), output, std::move(writable)});
  return static_cast<int>(c.buffers.size()) - 1;
}
inline const char* exportName(int index) { return kExportNames[index]; }

// The probe answers a call may be run under: both where the processor can run a yes.
inline std::vector<int> probeAnswers(bool hostClmul) {
  return hostClmul ? std::vector<int>{1, 0} : std::vector<int>{0};
}

inline bool isCrcBytes(int e) {
  return e == exports::crc16Bytes || e == exports::crc24aBytes || e == exports::crc24bBytes ||
      e == exports::crc24cBytes;
}
inline bool isCrcBits(int e) {
  return e == exports::crc16Bits || e == exports::crc24aBits || e == exports::crc24bBits || e == exports::crc24cBits;
}
inline bool isMmse(int e) { return e >= exports::mmse1X2; }

// A byte CRC over the given bytes; its 4-byte result.
inline Call crcBytesCall(int e, const std::vector<uint8_t>& data, int probe) {
  Call c;
  c.exportIndex = e;
  c.probe = probe;
  c.name = std::string(exportName(e)) + " n=" + std::to_string(data.size()) + " probe=" + std::to_string(probe);
  const int in = addBuffer(c, data, false);
  const int out = addBuffer(c, canary(4), true, std::vector<uint8_t>(4, 1));
  c.args = {pointer(in), word(static_cast<uint32_t>(data.size())), pointer(out)};
  return c;
}

// A bit CRC; the destination is exactly the bytes it may touch.
inline Call crcBitsCall(int e, const std::vector<uint8_t>& data, int32_t dataBitOffset, int32_t crcBitOffset,
                        int32_t dataBitLen, int probe) {
  Call c;
  c.exportIndex = e;
  c.probe = probe;
  c.name = std::string(exportName(e)) + " offset=" + std::to_string(dataBitOffset) +
      " len=" + std::to_string(dataBitLen) + " crcOffset=" + std::to_string(crcBitOffset) +
      " probe=" + std::to_string(probe);
  const size_t nb = e == exports::crc16Bits ? 2 : 3;
  const size_t dst = crcBitOffset == 0 ? nb : nb + 1;
  const int in = addBuffer(c, data, false);
  const int out = addBuffer(c, canary(dst), true, std::vector<uint8_t>(dst, 1));
  c.args = {pointer(in), word(static_cast<uint32_t>(dataBitOffset)), pointer(out),
            word(static_cast<uint32_t>(crcBitOffset)), word(static_cast<uint32_t>(dataBitLen))};
  return c;
}

// The generic CRC; `record` (96 bytes) is passed when not empty.
inline Call crcGenericCall(const std::vector<uint8_t>& data, uint64_t poly, const std::vector<uint8_t>& record,
                           uint32_t init, int probe) {
  Call c;
  c.exportIndex = exports::crcGeneric;
  c.probe = probe;
  char p[32];
  snprintf(p, sizeof p, "0x%llx", static_cast<unsigned long long>(poly));
  c.name = std::string("tovsCRC_8u n=") + std::to_string(data.size()) + " poly=" + p +
      (record.empty() ? "" : " record") + " probe=" + std::to_string(probe);
  const int in = addBuffer(c, data, false);
  const int out = addBuffer(c, canary(4), true, std::vector<uint8_t>(4, 1));
  c.args = {pointer(in), word(static_cast<uint32_t>(data.size())), word(static_cast<uint32_t>(poly)),
            word(static_cast<uint32_t>(poly >> 32))};
  if (record.empty()) {
    c.args.push_back(null());
  } else {
    c.args.push_back(pointer(addBuffer(c, record, false)));
  }
  c.args.push_back(word(init));
  c.args.push_back(pointer(out));
  return c;
}

// The record generator: bytes 0 to 91 may be written, 92 to 95 never.
inline Call genOptPolyCall(uint64_t poly) {
  Call c;
  c.exportIndex = exports::genCrcOptPoly;
  char p[32];
  snprintf(p, sizeof p, "0x%llx", static_cast<unsigned long long>(poly));
  c.name = std::string("tovsGenCRCOptPoly_8u poly=") + p;
  std::vector<uint8_t> w(96, 1);
  for (int i = 92; i < 96; ++i) w[i] = 0;
  const int out = addBuffer(c, std::vector<uint8_t>(96, 0xAA), true, w);
  c.args = {word(static_cast<uint32_t>(poly)), word(static_cast<uint32_t>(poly >> 32)), pointer(out)};
  return c;
}

// The record that this deliverable's generator fills for poly (empty when it refuses).
inline std::vector<uint8_t> recordFor(const Api& api, uint64_t poly) {
  alignas(8) CrcOptPolyRecord r;
  memset(&r, 0, sizeof r);
  if (api.genCrcOptPoly(poly, &r) != kStatusOk) return {};
  std::vector<uint8_t> v(sizeof r);
  memcpy(v.data(), &r, sizeof r);
  return v;
}

// ---- MMSE -----------------------------------------------------------------------------------

inline constexpr int32_t kChan1RowStrideBytes = 19200;         // 1X4: rows of the second channel array
inline constexpr int32_t kChanOddRxLayer1OffsetBytes = 14400;  // two-layer: odd antenna, layer 1

struct MmseShape {
  int exportIndex;
  int numRow;             // 1..12
  int numElem;            // multiple of 4
  bool oddBelow = false;  // the odd antenna's plane below the row base (negative offset)
  int32_t noiseVar = 4000;
  int chanRange = 3000;  // coefficients and samples uniform in -range..range
  int rxRange = 8000;
};

inline int layersOf(int e) { return e == exports::mmse2X2 || e == exports::mmse2X4 ? 2 : 1; }
inline int antennasOf(int e) { return e == exports::mmse1X4 || e == exports::mmse2X4 ? 4 : 2; }

// A valid MMSE call: channel and receive data random within moderate ranges, every buffer
// exactly as large as the addressing reaches, outputs canaries with the cells of the call's
// rows and elements writable.
inline Call mmseCall(const MmseShape& s, std::mt19937& rng) {
  Call c;
  c.exportIndex = s.exportIndex;
  c.floatingPoint = true;
  c.name = std::string(exportName(s.exportIndex)) + " rows=" + std::to_string(s.numRow) +
      " elems=" + std::to_string(s.numElem) + (s.oddBelow ? " odd-below" : "");
  const int layers = layersOf(s.exportIndex), antennas = antennasOf(s.exportIndex);
  const int32_t plane = 4 * s.numElem;
  // Row layout: even plane(s) at the row base, the odd antenna's plane chanOddRxOffset away, the
  // even antenna's layer-1 plane chanLayer1Offset away; odd layer 1 sits at +14400.
  const int32_t planesPerRow = layers == 2 ? 3 : 2;
  const int32_t rowStride = planesPerRow * plane;
  const int32_t oddOffset = s.oddBelow ? -plane : plane;
  const int32_t layer1Offset = s.oddBelow ? plane : 2 * plane;
  const int32_t firstBase = s.oddBelow ? plane : 0;  // the row base of row 0 within the array
  auto arraySize = [&](int32_t stride) {
    const int32_t lastBase = firstBase + stride * (s.numRow - 1);
    int32_t end = lastBase + (s.oddBelow ? 1 : 2) * plane;
    if (layers == 2) end = lastBase + layer1Offset + plane;
    if (layers == 2) end = std::max(end, lastBase + kChanOddRxLayer1OffsetBytes + plane);
    return static_cast<size_t>(end);
  };
  auto coeffs = [&](size_t n, int range) {
    std::vector<uint8_t> v(n);
    std::uniform_int_distribution<int> d(-range, range);
    for (size_t i = 0; i + 1 < n; i += 2) {
      const int16_t x = static_cast<int16_t>(d(rng));
      memcpy(&v[i], &x, 2);
    }
    return v;
  };
  const int chan0 = addBuffer(c, coeffs(arraySize(rowStride), s.chanRange), false);
  int chan1 = -1;
  if (antennas == 4) {
    const int32_t stride1 = s.exportIndex == exports::mmse1X4 ? kChan1RowStrideBytes : rowStride;
    chan1 = addBuffer(c, coeffs(arraySize(stride1), s.chanRange), false);
  }
  const int chanTable = addBuffer(c, std::vector<uint8_t>(8, 0), false);
  c.fixups.push_back({chanTable, 0, chan0, firstBase});
  c.fixups.push_back({chanTable, 4, chan1, chan1 >= 0 ? firstBase : 0});  // -1: poison, never read
  const int rxTable = addBuffer(c, std::vector<uint8_t>(48 * 4, 0), false);
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 12; ++i) {
      if (r < antennas && i < s.numRow) {
        const int row = addBuffer(c, coeffs(static_cast<size_t>(plane), s.rxRange), false);
        c.fixups.push_back({rxTable, static_cast<size_t>(4 * (12 * r + i)), row, 0});
      } else {
        c.fixups.push_back({rxTable, static_cast<size_t>(4 * (12 * r + i)), -1, 0});
      }
    }
  }
  const int groups = (s.numRow + 3) / 4;
  const int32_t groupStride = 16 * s.numElem;
  const int32_t outLayer1 = groupStride * groups;
  const size_t outBytes = static_cast<size_t>(outLayer1) * layers;
  std::vector<uint8_t> writable(outBytes, 0);
  for (int l = 0; l < layers; ++l)
    for (int i = 0; i < s.numRow; ++i)
      for (int k = 0; k < s.numElem; ++k)
        for (int b = 0; b < 4; ++b) writable[l * outLayer1 + (i / 4) * groupStride + 16 * k + 4 * (i % 4) + b] = 1;
  const int out = addBuffer(c, canary(outBytes), true, writable);
  const int metric = addBuffer(c, canary(8), true, std::vector<uint8_t>(8, layers == 2 ? 1 : 0));
  c.args = {pointer(chanTable),
            word(static_cast<uint32_t>(rowStride)),
            word(static_cast<uint32_t>(oddOffset)),
            word(static_cast<uint32_t>(layer1Offset)),
            pointer(rxTable),
            word(static_cast<uint32_t>(s.noiseVar)),
            pointer(out),
            word(static_cast<uint32_t>(outLayer1)),
            word(static_cast<uint32_t>(groupStride)),
            word(static_cast<uint32_t>(s.numRow)),
            word(static_cast<uint32_t>(s.numElem)),
            word(0xBAD12BADu),
            pointer(metric),
            word(0xBAD14BADu)};
  return c;
}

// ---- the sweep: every export, every path, valid and rejected --------------------------------

inline const std::vector<uint64_t>& genericPolys() {
  // The seven built-in polynomials, then others of every width (with and without a record).
  static const std::vector<uint64_t> kPolys = {0x18BB7,     0x11023, 0x11021, 0x1864CFB, 0x1800063,   0x1B2B117,
                                               0x104C11DB7, 0x107,   0x18005, 0x1A2EB00, 0x11EDC6F41, 0x10000011023};
  return kPolys;
}

inline std::vector<Call> sweepCalls(const Api& api, bool hostClmul, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::vector<Call> calls;
  {  // the version query
    Call c;
    c.exportIndex = exports::getLibVersion;
    c.name = kExportNames[exports::getLibVersion];
    calls.push_back(c);
  }
  const int byteLengths[] = {1, 9, 15, 16, 17, 31, 32, 48, 100, 128, 129, 176, 255, 256, 300, 1000, 4099};
  const int bitCases[][3] = {// dataBitOffset, crcBitOffset, dataBitLen
                             {0, 0, 1},    {3, 4, 70},   {0, 0, 72},   {7, 7, 8},      {0, 1, 128},
                             {5, 0, 129},  {0, 9, 130},  {8, 32, 200}, {33, 31, 1024}, {2, 3, 1025},
                             {0, 0, 4096}, {1, 6, 8191}, {0, 100, 16}};
  for (int e : {exports::crc16Bytes, exports::crc24aBytes, exports::crc24bBytes, exports::crc24cBytes}) {
    for (int n : byteLengths) {
      const auto data = randomBytes(rng, static_cast<size_t>(n));
      if (n <= 16) {
        calls.push_back(crcBytesCall(e, data, -1));
      } else {
        for (int p : probeAnswers(hostClmul)) calls.push_back(crcBytesCall(e, data, p));
      }
    }
  }
  for (int e : {exports::crc16Bits, exports::crc24aBits, exports::crc24bBits, exports::crc24cBits}) {
    for (const auto& b : bitCases) {
      const auto data = randomBytes(rng, static_cast<size_t>((b[2] + 7) / 8));
      for (int p : probeAnswers(hostClmul)) calls.push_back(crcBitsCall(e, data, b[0], b[1], b[2], p));
    }
  }
  const int genericLengths[] = {1, 2, 3, 4, 15, 16, 17, 31, 32, 33, 255, 256, 300, 1000};
  for (uint64_t poly : genericPolys()) {
    const auto record = recordFor(api, poly);
    for (int n : genericLengths) {
      const auto data = randomBytes(rng, static_cast<size_t>(n));
      const int width = 63 - __builtin_clzll(poly & 0x1FFFFFFFFull);
      const uint32_t init =
          width == 32 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) & ((1u << width) - 1);
      for (int p : probeAnswers(hostClmul)) {
        calls.push_back(crcGenericCall(data, poly, {}, init, p));
        if (!record.empty() && (n % 5 == 1 || n >= 255)) calls.push_back(crcGenericCall(data, poly, record, init, p));
      }
    }
  }
  for (uint64_t poly : genericPolys()) calls.push_back(genOptPolyCall(poly));
  // Element counts that are not a multiple of 4 lie outside the caller contract, but even
  // then nothing at or past element numElem may be read or written.
  const MmseShape shapes[] = {{0, 1, 4},       {0, 2, 8},   {0, 3, 12, true}, {0, 4, 16},   {0, 5, 20},
                              {0, 8, 4, true}, {0, 12, 24}, {0, 7, 36},       {0, 2, 3600}, {0, 2, 5},
                              {0, 4, 6, true}, {0, 3, 7},   {0, 1, 13},       {0, 6, 1}};
  for (int e : {exports::mmse1X2, exports::mmse1X4, exports::mmse2X2, exports::mmse2X4}) {
    for (MmseShape s : shapes) {
      s.exportIndex = e;
      calls.push_back(mmseCall(s, rng));
    }
  }
  return calls;
}

// Calls that every export must reject without writing anything (each check in its order).
inline std::vector<Call> rejectedCalls(const Api& api) {
  std::mt19937 rng(7);
  std::vector<Call> calls;
  auto reject = [&](Call c, const char* why) {
    for (auto& b : c.buffers) b.writable.clear();
    c.name += std::string(" [") + why + "]";
    calls.push_back(std::move(c));
  };
  // c with one argument replaced, rejected.
  auto rejectArg = [&](const Call& c, int arg, Arg value, const char* why) {
    Call n = c;
    n.args[arg] = value;
    reject(std::move(n), why);
  };
  const auto data = randomBytes(rng, 40);
  for (int e : {exports::crc16Bytes, exports::crc24aBytes, exports::crc24bBytes, exports::crc24cBytes}) {
    Call c = crcBytesCall(e, data, -1);
    rejectArg(c, 0, null(), "NULL data");
    rejectArg(c, 2, null(), "NULL out");
    rejectArg(c, 1, word(0), "length 0");
    rejectArg(c, 1, word(0x80000000u), "length INT_MIN");
  }
  for (int e : {exports::crc16Bits, exports::crc24aBits, exports::crc24bBits, exports::crc24cBits}) {
    Call c = crcBitsCall(e, data, 3, 4, 300, -1);
    rejectArg(c, 0, null(), "NULL data");
    rejectArg(c, 2, null(), "NULL dst");
    rejectArg(c, 4, word(0), "length 0");
    rejectArg(c, 1, word(0xFFFFFFFFu), "data offset -1");
    rejectArg(c, 3, word(0x80000000u), "crc offset INT_MIN");
  }
  {
    const auto rec = recordFor(api, 0x11021);
    Call c = crcGenericCall(data, 0x107, rec.empty() ? std::vector<uint8_t>(96, 0) : rec, 0, -1);
    rejectArg(c, 0, null(), "NULL data");
    rejectArg(c, 6, null(), "NULL out");
    rejectArg(c, 1, word(0xFFFFFFFFu), "length -1");
    reject(crcGenericCall(data, 0x1021, {}, 0, -1), "width 12");
    reject(crcGenericCall(data, 0x200000000ull, {}, 0, -1), "width 33");
    reject(c, "record of another polynomial");
  }
  {
    reject(genOptPolyCall(0x1021), "width 12");
    rejectArg(genOptPolyCall(0x11021), 2, null(), "NULL record");
  }
  for (int e : {exports::mmse1X2, exports::mmse1X4, exports::mmse2X2, exports::mmse2X4}) {
    const Call c = mmseCall(MmseShape{e, 4, 8}, rng);
    rejectArg(c, 0, null(), "NULL ppChan");
    for (int which = 0; which < 2; ++which) {  // a NULL entry in the channel table
      Call n = c;
      for (auto& f : n.fixups)
        if (f.buffer == n.args[0].buffer && f.at == static_cast<size_t>(4 * which)) f.target = -2;
      n.fixups.erase(std::remove_if(n.fixups.begin(), n.fixups.end(), [](const Fixup& f) { return f.target == -2; }),
                     n.fixups.end());
      reject(n, which == 0 ? "NULL ppChan[0]" : "NULL ppChan[1]");
    }
    rejectArg(c, 4, null(), "NULL ppRx");
    rejectArg(c, 6, null(), "NULL out");
    rejectArg(c, 9, word(0), "numRow 0");
    rejectArg(c, 10, word(0xFFFFFFFFu), "numElem -1");
    rejectArg(c, 12, null(), "NULL metric");
  }
  return calls;
}

}  // namespace tovtest::calls
