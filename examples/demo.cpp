// tov_demo: loads the tov deliverable that suits this processor (or the one asked for) and
// puts it to work on a small uplink slot:
//   CRC   a transport block gets its CRC24A attached in place and checked, is cut into two
//         code blocks with CRC24B each, and CRC16 is compared with the generic CRC;
//   MMSE  QPSK and 16QAM symbols pass through random 1X2, 1X4, 2X2 and 2X4 channels with
//         noise and are equalised; EVM and layer metrics per layer, elements per second.
//
//   tov_demo [--lib=tovek2|tovem3|toven4|toveq5|tover6] [--libdir=DIR] [--snr=DB]
//            [--seed=N] [--svg=FILE] [--no-timing]
//
// An operation that returns an error status is reported by name and its part skipped, so
// the program runs with any build. Exit status: 0 done, 1 a result was wrong, 2 bad usage or
// no deliverable loaded, 3 the processor lacks the deliverable's instructions.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "../frame/level.h"
#include "tov.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------
// Choosing and loading a deliverable

struct Deliverable {
  std::string name;
  const tov::LevelTraits* traits;
  bool runsHere;
};

// The five levels of frame/level.h's table, and whether this processor has the instructions
// each one needs.
std::vector<Deliverable> deliverables() {
  std::vector<Deliverable> all;
  for (const tov::LevelTraits& t : tov::kLevels)
    all.push_back({std::string("tove") + t.code, &t, tov::hostLacks(t) == 0});
  return all;
}

bool lowPowerCore() {
  return __builtin_cpu_is("atom") || __builtin_cpu_is("silvermont") || __builtin_cpu_is("goldmont") ||
      __builtin_cpu_is("goldmont-plus") || __builtin_cpu_is("tremont");
}

// The highest level the processor runs, except that below the AVX levels a low-power core gets
// the level tuned for it.
std::string bestDeliverable() {
  const std::vector<Deliverable> all = deliverables();
  for (auto d = all.rbegin(); d != all.rend(); ++d) {
    if (!d->runsHere) continue;
    if (d->traits->vectorBits() < 256 && lowPowerCore())
      for (const Deliverable& tuned : all)
        if (tuned.traits->lowPowerTuning && tuned.runsHere) return tuned.name;
    return d->name;
  }
  return all.front().name;
}

// The 15 exports, looked up by name.
struct Api {
  decltype(&toveGetLibVersion) getLibVersion;
  decltype(&tovsCRC16_1u) crc16_1u;
  decltype(&tovsCRC16_8u) crc16_8u;
  decltype(&tovsCRC24a_1u) crc24a_1u;
  decltype(&tovsCRC24a_8u) crc24a_8u;
  decltype(&tovsCRC24b_1u) crc24b_1u;
  decltype(&tovsCRC24b_8u) crc24b_8u;
  decltype(&tovsCRC24c_1u) crc24c_1u;
  decltype(&tovsCRC24c_8u) crc24c_8u;
  decltype(&tovsCRC_8u) crcGeneric;
  decltype(&tovsGenCRCOptPoly_8u) genCrcOptPoly;
  decltype(&tovsMimoMMSE_1X2_16sc) mmse1X2;
  decltype(&tovsMimoMMSE_1X4_16sc) mmse1X4;
  decltype(&tovsMimoMMSE_2X2_16sc) mmse2X2;
  decltype(&tovsMimoMMSE_2X4_16sc) mmse2X4;
};

std::string executableDir() {
  char buf[4096];
#ifdef _WIN32
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  const std::string self(buf, n);
  return self.substr(0, self.find_last_of("\\/"));
#else
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  const std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.find_last_of('/'));
#endif
}

// Looks in --libdir, else beside the program, in ../lib (build tree) and ../bin (installed
// Windows tree). The deliverable finds tovcore in its own directory.
bool load(const std::string& name, const std::string& libdir, Api& api, std::string& path) {
  std::vector<std::string> dirs;
  if (!libdir.empty()) {
    dirs.push_back(libdir);
  } else {
    const std::string self = executableDir();
#ifdef _WIN32
    dirs = {self, self + "\\..\\lib", self + "\\..\\bin"};
#else
    dirs = {self, self + "/../lib", self + "/../bin"};
#endif
  }
  for (const std::string& dir : dirs) {
#ifdef _WIN32
    path = dir + "\\" + name + ".dll";
    HMODULE h = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    auto find = [h](const char* symbol) { return reinterpret_cast<void*>(GetProcAddress(h, symbol)); };
#else
    path = dir + "/lib" + name + ".so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto find = [h](const char* symbol) { return dlsym(h, symbol); };
#endif
    if (!h) continue;
    bool complete = true;
    auto bind = [&](auto& fn, const char* symbol) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(find(symbol));
      complete = complete && fn != nullptr;
    };
    bind(api.getLibVersion, "toveGetLibVersion");
    bind(api.crc16_1u, "tovsCRC16_1u");
    bind(api.crc16_8u, "tovsCRC16_8u");
    bind(api.crc24a_1u, "tovsCRC24a_1u");
    bind(api.crc24a_8u, "tovsCRC24a_8u");
    bind(api.crc24b_1u, "tovsCRC24b_1u");
    bind(api.crc24b_8u, "tovsCRC24b_8u");
    bind(api.crc24c_1u, "tovsCRC24c_1u");
    bind(api.crc24c_8u, "tovsCRC24c_8u");
    bind(api.crcGeneric, "tovsCRC_8u");
    bind(api.genCrcOptPoly, "tovsGenCRCOptPoly_8u");
    bind(api.mmse1X2, "tovsMimoMMSE_1X2_16sc");
    bind(api.mmse1X4, "tovsMimoMMSE_1X4_16sc");
    bind(api.mmse2X2, "tovsMimoMMSE_2X2_16sc");
    bind(api.mmse2X4, "tovsMimoMMSE_2X4_16sc");
    return complete;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Reporting

std::vector<std::string> g_failedOps;  // operations that returned an error status
int g_wrongResults = 0;
bool g_timing = true;  // --no-timing leaves out the speed measurements

const char* statusName(Status s) {
  switch (s) {
    case kStatusOk: return "kStatusOk";
    case kStatusNullPointer: return "kStatusNullPointer";
    case kStatusBadSize: return "kStatusBadSize";
    case kStatusOptPolyMismatch: return "kStatusOptPolyMismatch";
    case kStatusBadBitOffset: return "kStatusBadBitOffset";
    case kStatusBadPolyWidth: return "kStatusBadPolyWidth";
    case kStatusNoOptPolyWarning: return "kStatusNoOptPolyWarning";
    default: return "unknown status";
  }
}

void noteFailure(const std::string& what) {
  for (const std::string& f : g_failedOps)
    if (f == what) return;
  g_failedOps.push_back(what);
}

// True when the call succeeded (a warning counts as success: the result was stored).
bool succeeded(const char* op, Status s) {
  if (s >= 0) return true;
  printf("  %s returned %d (%s): skipped\n", op, s, statusName(s));
  noteFailure(op);
  return false;
}

void expect(bool good, const char* what) {
  printf("  %-62s %s\n", what, good ? "ok" : "WRONG");
  if (!good) ++g_wrongResults;
}

// Calls fn repeatedly for about a quarter of a second; returns calls per second.
template <class Fn>
double callsPerSecond(Fn fn) {
  if (!g_timing) return 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  long calls = 0;
  double seconds = 0;
  do {
    fn();
    ++calls;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.25 || calls < 3);
  return calls / seconds;
}

// ---------------------------------------------------------------------------------------
// CRC: transport block and code blocks

void crcDemo(const Api& api, std::mt19937& rng) {
  printf("\nCRC\n");
  // A transport block of 4008 bits, room behind it for its CRC24A.
  const int tbBits = 4008, tbBytes = tbBits / 8;
  std::vector<uint8_t> tb(tbBytes + 3);
  for (int i = 0; i < tbBytes; ++i) tb[i] = static_cast<uint8_t>(rng());

  // Attach CRC24A in place: the destination is the byte right after the data (bit offset
  // tbBits % 8 there). The library stores the CRC least significant byte first.
  Status s = api.crc24a_1u(tb.data(), 0, tb.data() + tbBits / 8, tbBits % 8, tbBits);
  if (succeeded("tovsCRC24a_1u", s)) {
    const uint32_t attached = tb[tbBytes] | tb[tbBytes + 1] << 8 | tb[tbBytes + 2] << 16;
    printf("  transport block %d bits, CRC24A 0x%06X attached in place\n", tbBits, attached);
    uint32_t again = 0;
    if (succeeded("tovsCRC24a_8u", api.crc24a_8u(tb.data(), tbBytes, &again)))
      expect(again == attached, "byte CRC24A of the data equals the attached CRC");

    // On the air the parity goes most significant bit first; in that order the CRC over
    // data and parity together leaves a zero remainder, which is the receiver's check.
    tb[tbBytes] = static_cast<uint8_t>(attached >> 16);
    tb[tbBytes + 1] = static_cast<uint8_t>(attached >> 8);
    tb[tbBytes + 2] = static_cast<uint8_t>(attached);
    uint8_t remainder[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    if (succeeded("tovsCRC24a_1u", api.crc24a_1u(tb.data(), 0, remainder, 0, tbBits + 24)))
      expect(remainder[0] == 0 && remainder[1] == 0 && remainder[2] == 0,
             "receiver: CRC24A over data + parity is zero");
    tb[100] ^= 0x10;  // a flipped bit must be caught
    if (succeeded("tovsCRC24a_1u", api.crc24a_1u(tb.data(), 0, remainder, 0, tbBits + 24)))
      expect(remainder[0] | remainder[1] | remainder[2], "receiver: one flipped bit gives a nonzero remainder");
    tb[100] ^= 0x10;
  }

  // Code block segmentation with at most 3840 bits per block (LDPC base graph 2): the
  // 4032 bits of data and CRC24A make two blocks of 2016 bits, each with its own CRC24B.
  const int blockBits = 2016, blockBytes = blockBits / 8;
  for (int b = 0; b < 2; ++b) {
    std::vector<uint8_t> block(tb.begin() + b * blockBytes, tb.begin() + (b + 1) * blockBytes);
    uint32_t crc24b = 0;
    if (!succeeded("tovsCRC24b_8u", api.crc24b_8u(block.data(), blockBytes, &crc24b))) break;
    block.push_back(static_cast<uint8_t>(crc24b >> 16));  // most significant first, as sent
    block.push_back(static_cast<uint8_t>(crc24b >> 8));
    block.push_back(static_cast<uint8_t>(crc24b));
    uint32_t remainder = 1;
    if (!succeeded("tovsCRC24b_8u", api.crc24b_8u(block.data(), blockBytes + 3, &remainder))) break;
    char line[96];
    snprintf(line, sizeof line, "code block %d: %d + 24 bits, CRC24B 0x%06X, remainder zero", b, blockBits, crc24b);
    expect(remainder == 0, line);
  }

  // CRC16 beside the generic CRC of the same polynomial (0x11023) and initial value 0.
  uint32_t crc16 = 0, generic = 0;
  if (succeeded("tovsCRC16_8u", api.crc16_8u(tb.data(), tbBytes, &crc16))) {
    s = api.crcGeneric(tb.data(), tbBytes, 0x11023, nullptr, 0, &generic);
    if (succeeded("tovsCRC_8u", s)) {
      printf("  CRC16 0x%04X, generic CRC with 0x11023 0x%04X (status %d)\n", crc16, generic, s);
      expect(crc16 == generic, "tovsCRC16_8u equals tovsCRC_8u(0x11023)");
    }
  }

  // A polynomial without built-in constants (0x18005): without a record the folding
  // deliverables compute bit-serially and warn (+53); with a record from this deliverable's
  // generator every deliverable returns 0.
  CrcOptPolyRecord record;
  if (succeeded("tovsGenCRCOptPoly_8u", api.genCrcOptPoly(0x18005, &record))) {
    uint32_t plain = 0, withRecord = 0;
    const Status s1 = api.crcGeneric(tb.data(), tbBytes, 0x18005, nullptr, 0, &plain);
    const Status s2 = api.crcGeneric(tb.data(), tbBytes, 0x18005, &record, 0, &withRecord);
    if (succeeded("tovsCRC_8u", s1) && succeeded("tovsCRC_8u", s2)) {
      printf("  0x18005: no record 0x%04X (%s), with record 0x%04X (%s)\n", plain, statusName(s1), withRecord,
             statusName(s2));
      expect(plain == withRecord && s2 == kStatusOk, "generic CRC with and without a record agree");
    }
  }

  // Speed of the byte CRCs over a 6 KiB buffer.
  std::vector<uint8_t> big(6144);
  for (uint8_t& v : big) v = static_cast<uint8_t>(rng());
  uint32_t sink = 0;
  if (g_timing && api.crc24a_8u(big.data(), (int32_t)big.size(), &sink) == kStatusOk) {
    const double rate = callsPerSecond([&] { api.crc24a_8u(big.data(), (int32_t)big.size(), &sink); });
    printf("  tovsCRC24a_8u over 6144 bytes: %.0f MB/s\n", rate * big.size() / 1e6);
  }
  if (g_timing && api.crcGeneric(big.data(), (int32_t)big.size(), 0x104C11DB7, nullptr, 0, &sink) >= 0) {
    const double rate =
        callsPerSecond([&] { api.crcGeneric(big.data(), (int32_t)big.size(), 0x104C11DB7, nullptr, 0, &sink); });
    printf("  tovsCRC_8u(0x104C11DB7) over 6144 bytes: %.0f MB/s\n", rate * big.size() / 1e6);
  }
}

// ---------------------------------------------------------------------------------------
// MMSE: random channels, noise, equalisation

using Cf = std::complex<double>;

// 12 rows of 1200 elements (100 resource blocks of 12 subcarriers). Each row of a channel
// array holds four planes of 1200 elements: even antenna layer 0, odd antenna layer 0, even
// antenna layer 1, odd antenna layer 1, 4800 bytes apart; so a row is 19200 bytes, which is
// also the fixed row step of the second array in 1X4 and the fixed 14400-byte offset of the
// odd antenna's layer-1 plane in the two-layer exports.
constexpr int kRows = 12, kElems = 1200;
constexpr int kPlane = kElems;         // elements per plane
constexpr int kRowElems = 4 * kPlane;  // elements per channel row
constexpr int kChanRowStride = kRowElems * 4, kChanOddRxOffset = kPlane * 4, kChanLayer1Offset = 2 * kPlane * 4;
constexpr int kOutGroupStride = kElems * 16;           // one 16-byte cell per element
constexpr int kOutLayer1Offset = 3 * kOutGroupStride;  // three groups of 4 rows
// The two offsets the library fixes, whatever the arguments say.
constexpr int kChan1RowStride = 19200, kChanOddRxLayer1Offset = 14400;
static_assert(kChanRowStride == kChan1RowStride && 3 * kPlane * 4 == kChanOddRxLayer1Offset, "layout");

struct Case {
  const char* name;
  decltype(&tovsMimoMMSE_1X2_16sc) fn;
  int layers, antennas;
};

struct Modulation {
  const char* name;
  std::vector<Cf> points;  // unit mean power
};

Modulation qpsk() {
  const double a = 1 / sqrt(2.0);
  return {"QPSK", {{a, a}, {-a, a}, {a, -a}, {-a, -a}}};
}

Modulation qam16() {
  Modulation m{"16QAM", {}};
  const double a = 1 / sqrt(10.0);
  for (int i : {-3, -1, 1, 3})
    for (int q : {-3, -1, 1, 3}) m.points.push_back({i * a, q * a});
  return m;
}

int16_t sat16(double v) {
  const double r = floor(v + 0.5);
  return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

struct Panel {  // one constellation picture
  std::string title;
  std::vector<Cf> points[2];  // an evenly spread subset of each layer's symbols
  int symbols;                // symbols per layer in the slot
  const Modulation* modulation;
};

// Symbols drawn per layer and panel: enough to show the clouds' shape, few enough that the
// picture stays small (eight panels of 14400 symbols would be more than a megabyte).
constexpr int kShownPerLayer = 480;

struct Buffers {
  std::vector<Element16sc> chan[2] = {std::vector<Element16sc>(kRows * kRowElems),
                                      std::vector<Element16sc>(kRows* kRowElems)};
  std::vector<Element16sc> rx = std::vector<Element16sc>(4 * kRows * kElems);
  std::vector<Element16sc> out = std::vector<Element16sc>(2 * 3 * kElems * 4);
  const Element16sc* chanPtr[2];
  const Element16sc* rxPtr[48];

  Buffers() {
    chanPtr[0] = chan[0].data();
    chanPtr[1] = chan[1].data();
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < kRows; ++i) rxPtr[r * 12 + i] = rx.data() + (r * kRows + i) * kElems;
  }
  // Coefficient of antenna r, layer l, row i, element k: array r / 2, plane by parity.
  Element16sc& h(int r, int l, int i, int k) { return chan[r / 2][i * kRowElems + ((r % 2) + 2 * l) * kPlane + k]; }
  Element16sc& y(int r, int i, int k) { return rx[(r * kRows + i) * kElems + k]; }
  Element16sc result(int l, int i, int k) const { return out[(l * 3 + i / 4) * kElems * 4 + k * 4 + i % 4]; }
};

void mmseCase(const Case& c, const Modulation& mod, double snrDb, std::mt19937& rng, Buffers& b,
              std::vector<Panel>& panels) {
  // Channel amplitude: large enough for the fixed-point power terms, small enough that the
  // received samples stay within int16.
  const double hScale = c.layers == 1 ? 6000 : 3000;
  const double noisePower = c.layers * hScale * hScale / pow(10, snrDb / 10);  // per antenna
  std::normal_distribution<double> gauss(0, sqrt(0.5));
  std::uniform_int_distribution<int> pick(0, (int)mod.points.size() - 1);

  std::vector<Cf> sent(2 * kRows * kElems);
  int clipped = 0;
  for (int i = 0; i < kRows; ++i) {
    for (int k = 0; k < kElems; ++k) {
      Cf hc[4][2];
      for (int r = 0; r < c.antennas; ++r)
        for (int l = 0; l < c.layers; ++l) {
          hc[r][l] = Cf(sat16(gauss(rng) * hScale), sat16(gauss(rng) * hScale));
          b.h(r, l, i, k) = {(int16_t)hc[r][l].real(), (int16_t)hc[r][l].imag()};
        }
      for (int l = 0; l < c.layers; ++l) sent[(l * kRows + i) * kElems + k] = mod.points[pick(rng)];
      for (int r = 0; r < c.antennas; ++r) {
        Cf v(gauss(rng) * sqrt(noisePower), gauss(rng) * sqrt(noisePower));
        for (int l = 0; l < c.layers; ++l) v += hc[r][l] * sent[(l * kRows + i) * kElems + k];
        const Element16sc e = {sat16(v.real()), sat16(v.imag())};
        clipped += (e.re != floor(v.real() + 0.5)) + (e.im != floor(v.imag() + 0.5));
        b.y(r, i, k) = e;
      }
    }
  }

  // The noise term: the four-antenna one-layer export counts only bits 16..31 of noiseVar and
  // adds about half of it, so it gets twice the noise power.
  const double noiseTerm = c.layers == 1 && c.antennas == 4 ? 2 * noisePower : noisePower;
  const int32_t noiseVar = (int32_t)(noiseTerm < 2147483647.0 ? noiseTerm : 2147483647.0);
  float metric[2] = {0, 0};
  auto call = [&] {
    return c.fn(b.chanPtr, kChanRowStride, kChanOddRxOffset, kChanLayer1Offset, b.rxPtr, noiseVar, b.out.data(),
                kOutLayer1Offset, kOutGroupStride, kRows, kElems, 0, metric, 0);
  };
  // Every output cell the call should write starts as a marker, to see that it was written.
  const Element16sc marker = {0x5A5A, 0x5A5A};
  for (Element16sc& e : b.out) e = marker;
  const std::string op = std::string("tovsMimoMMSE_") + c.name + "_16sc";
  const Status s = call();
  if (s < 0) {
    printf("  %s %s:\n", c.name, mod.name);
    succeeded(op.c_str(), s);
    return;
  }
  int unwritten = 0;
  for (int l = 0; l < c.layers; ++l)
    for (int i = 0; i < kRows; ++i)
      for (int k = 0; k < kElems; ++k) {
        const Element16sc o = b.result(l, i, k);
        unwritten += o.re == marker.re && o.im == marker.im;
      }
  if (unwritten == c.layers * kRows * kElems) {
    printf("  %s %s:\n  %s returned %d but wrote no output: skipped\n", c.name, mod.name, op.c_str(), s);
    noteFailure(op + " (no output)");
    return;
  }
  if (unwritten) {
    printf("  %s %s: %d output cells not written: WRONG\n", c.name, mod.name, unwritten);
    ++g_wrongResults;
  }
  const double elemsPerSecond = callsPerSecond(call) * kRows * kElems;

  Panel panel{std::string(c.name) + " " + mod.name, {}, kRows * kElems, &mod};
  const int every = kRows * kElems / kShownPerLayer;
  for (int l = 0; l < c.layers; ++l) {
    double err = 0, power = 0;
    for (int i = 0; i < kRows; ++i)
      for (int k = 0; k < kElems; ++k) {
        const Element16sc o = b.result(l, i, k);
        const Cf x(o.re / 2048.0, o.im / 2048.0), ref = sent[(l * kRows + i) * kElems + k];
        err += norm(x - ref);
        power += norm(ref);
        if ((i * kElems + k) % every == 0) panel.points[l].push_back(x);
      }
    const double evm = sqrt(err / power);
    char metricText[40] = "-";  // the one-layer exports give no metric
    if (c.layers == 2) snprintf(metricText, sizeof metricText, "%.1f (%.1f dB)", metric[l], 10 * log10(metric[l]));
    printf("  %-3s %-5s  %d   %6.2f%% %6.1f dB   %-18s", l ? "" : c.name, l ? "" : mod.name, l, 100 * evm,
           20 * log10(evm), metricText);
    if (l == 0 && g_timing) printf(" %7.1f", elemsPerSecond / 1e6);
    printf("\n");
  }
  if (clipped) printf("      (%d received samples clipped to 16 bits)\n", clipped);
  panels.push_back(panel);
}

// ---------------------------------------------------------------------------------------
// Constellation picture

// Two columns of panels, each with its axes (in-phase and quadrature, -1.5 to 1.5 with ticks
// every 0.5), the ideal points as crosses and the equalised symbols as dots, one path per
// layer; a legend on top says which is which.
void writeSvg(const char* path, const std::vector<Panel>& panels, const std::string& subtitle) {
  FILE* f = fopen(path, "w");
  if (!f) {
    printf("cannot write %s\n", path);
    return;
  }
  const int size = 240, left = 46, right = 16, top = 24, bottom = 40, head = 64, cols = 2;
  const int rows = ((int)panels.size() + 1) / 2, cellW = left + size + right, cellH = top + size + bottom;
  const double range = 1.5, scale = size / (2 * range);
  const char* colour[2] = {"#1f77b4", "#e8590c"};
  fprintf(f,
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" "
          "font-size=\"11\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
          cols * cellW + 10, head + rows * cellH);
  fprintf(f, "<text x=\"10\" y=\"20\" font-size=\"14\">Equalised symbols, %s</text>\n", subtitle.c_str());
  // Legend: the two layers, the ideal points, and how many symbols a panel shows.
  const int ly = 42;
  for (int l = 0; l < 2; ++l)
    fprintf(f, "<circle cx=\"%d\" cy=\"%d\" r=\"3\" fill=\"%s\"/><text x=\"%d\" y=\"%d\">layer %d</text>\n",
            16 + 80 * l, ly - 4, colour[l], 24 + 80 * l, ly, l);
  fprintf(f, "<path d=\"M171 %dh10M176 %dv10\" stroke=\"black\"/><text x=\"186\" y=\"%d\">ideal point</text>\n", ly - 4,
          ly - 9, ly);
  if (!panels.empty())
    fprintf(f, "<text x=\"270\" y=\"%d\">%d of the %d symbols per layer, spread over the slot</text>\n", ly,
            (int)panels[0].points[0].size(), panels[0].symbols);
  for (size_t p = 0; p < panels.size(); ++p) {
    const int x0 = (int)(p % cols) * cellW + left, y0 = head + (int)(p / cols) * cellH + top;
    auto X = [&](double v) { return x0 + size / 2.0 + v * scale; };
    auto Y = [&](double v) { return y0 + size / 2.0 - v * scale; };
    fprintf(f, "<text x=\"%d\" y=\"%d\" font-size=\"12\" font-weight=\"bold\">%s</text>\n", x0, y0 - 8,
            panels[p].title.c_str());
    fprintf(f, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#888\"/>\n", x0, y0, size,
            size);
    // Grid lines and ticks every 0.5, labelled on the left and bottom edges.
    for (int t = -3; t <= 3; ++t) {
      const double v = t * 0.5;
      const char* grid = t == 0 ? "#bbb" : "#eee";
      if (t > -3 && t < 3) {
        fprintf(f, "<path d=\"M%g %dV%dM%d %gH%d\" stroke=\"%s\"/>\n", X(v), y0, y0 + size, x0, Y(v), x0 + size, grid);
      }
      fprintf(f, "<path d=\"M%g %dv5M%d %gh-5\" stroke=\"#888\"/>\n", X(v), y0 + size, x0, Y(v));
      fprintf(f, "<text x=\"%g\" y=\"%d\" text-anchor=\"middle\">%g</text>\n", X(v), y0 + size + 16, v);
      fprintf(f, "<text x=\"%d\" y=\"%g\" text-anchor=\"end\">%g</text>\n", x0 - 8, Y(v) + 4, v);
    }
    fprintf(f, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">in-phase</text>\n", x0 + size / 2, y0 + size + 31);
    fprintf(f, "<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">quadrature</text>\n", x0 - 34,
            y0 + size / 2);
    // The symbols: a dot is a zero-length line with a round cap; outside the frame none.
    for (int l = 0; l < 2; ++l) {
      if (panels[p].points[l].empty()) continue;
      fprintf(f, "<path stroke=\"%s\" stroke-opacity=\"0.55\" stroke-width=\"2.4\" stroke-linecap=\"round\" d=\"",
              colour[l]);
      for (const Cf& v : panels[p].points[l])
        if (fabs(v.real()) < range && fabs(v.imag()) < range) fprintf(f, "M%.1f %.1fh0", X(v.real()), Y(v.imag()));
      fprintf(f, "\"/>\n");
    }
    for (const Cf& v : panels[p].modulation->points)
      fprintf(f, "<path d=\"M%.1f %.1fh10M%.1f %.1fv10\" stroke=\"black\"/>\n", X(v.real()) - 5, Y(v.imag()),
              X(v.real()), Y(v.imag()) - 5);
  }
  fprintf(f, "</svg>\n");
  fclose(f);
  printf("\nconstellations written to %s\n", path);
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  const size_t n = strlen(name);
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--no-timing") == 0) {
      g_timing = false;
    } else if (strcmp(argv[i], "--help") == 0 || strncmp(argv[i], "--", 2) != 0 || !strchr(argv[i], '=')) {
      printf(
          "usage: tov_demo [--lib=tovek2|tovem3|toven4|toveq5|tover6] [--libdir=DIR] [--snr=DB] [--seed=N] "
          "[--svg=FILE] [--no-timing]\n");
      return strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }

  std::string name = option(argc, argv, "--lib", bestDeliverable().c_str());
  if (name.size() == 2) name = "tove" + name;  // --lib=r6 works too
  bool known = false, runsHere = false;
  printf("processor runs:");
  for (const Deliverable& d : deliverables()) {
    if (d.runsHere) printf(" %s", d.name.c_str());
    if (name == d.name) known = true, runsHere = d.runsHere;
  }
  printf("\n");
  if (!known) {
    printf("unknown deliverable %s\n", name.c_str());
    return 2;
  }
  if (!runsHere) {
    printf("this processor lacks the instructions of %s\n", name.c_str());
    return 3;
  }
  Api api{};
  std::string path;
  if (!load(name, option(argc, argv, "--libdir", ""), api, path)) {
    printf("cannot load %s (last tried %s)\n", name.c_str(), path.c_str());
    return 2;
  }
  const LibVersionRecord* v = api.getLibVersion();
  printf("loaded %s: %s, version %s, built %s\n", path.c_str(), v->nameText, v->versionText, v->dateText);

  std::mt19937 rng((unsigned)atoi(option(argc, argv, "--seed", "1").c_str()));
  crcDemo(api, rng);

  const double snrDb = atof(option(argc, argv, "--snr", "20").c_str());
  printf("\nMMSE, %d rows of %d elements, SNR %.1f dB per receive antenna, random Rayleigh channels\n", kRows, kElems,
         snrDb);
  const Case cases[] = {
      {"1X2", api.mmse1X2, 1, 2}, {"1X4", api.mmse1X4, 1, 4}, {"2X2", api.mmse2X2, 2, 2}, {"2X4", api.mmse2X4, 2, 4}};
  const Modulation modulations[] = {qpsk(), qam16()};
  printf("  chan  mod    layer    EVM             metric             M elements/s\n");
  Buffers buffers;
  std::vector<Panel> panels;
  for (const Case& c : cases)
    for (const Modulation& m : modulations) mmseCase(c, m, snrDb, rng, buffers, panels);

  const std::string svg = option(argc, argv, "--svg", "");
  if (!svg.empty()) {
    if (panels.empty())
      printf("\nno constellation written: no MMSE export succeeded\n");
    else
      writeSvg(svg.c_str(), panels, std::string(v->nameText) + ", SNR " + option(argc, argv, "--snr", "20") + " dB");
  }

  printf("\n");
  if (g_failedOps.empty()) {
    printf("every operation returned a success status\n");
  } else {
    printf("operations that returned an error status or wrote nothing:");
    for (const std::string& op : g_failedOps) printf(" %s", op.c_str());
    printf("\n");
  }
  if (g_wrongResults) printf("%d results were WRONG\n", g_wrongResults);
  return g_wrongResults ? 1 : 0;
}
