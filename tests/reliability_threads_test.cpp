// Many threads calling every export on every path at once: on their own buffers, and on one
// set of shared read-only inputs (read-only pages). Every result must equal the one of the
// same call made alone; nothing is shared between calls but constant data.
#include <xmmintrin.h>

#include <atomic>
#include <thread>

#include "harness/export_calls.h"
#include "harness/tov_test.h"

namespace tovtest {
namespace {

using calls::Outcome;
using calls::Placement;

constexpr int kThreads = 8;

class ReliabilityThreads : public DeliverableTest {
 protected:
  // The calls whose path the probe double's one shared answer allows, per answer.
  std::vector<std::pair<int, std::vector<calls::Call>>> callsByAnswer() {
    std::vector<std::pair<int, std::vector<calls::Call>>> out;
    const auto all = calls::sweepCalls(lib(), hostHasClmul(), 3);
    for (int answer : calls::probeAnswers(hostHasClmul())) {
      std::vector<calls::Call> mine;
      for (const auto& c : all)
        if (c.probe < 0 || c.probe == answer) mine.push_back(c);
      out.emplace_back(answer, std::move(mine));
    }
    return out;
  }
};

TEST_P(ReliabilityThreads, EveryPathFromManyThreadsOnTheirOwnBuffers) {
  for (auto& [answer, cs] : callsByAnswer()) {
    probeDoubleReset(answer);
    std::vector<Outcome> alone;
    for (const auto& c : cs) alone.push_back(calls::run(lib(), c, Placement::kHeap, false));
    std::atomic<int> mismatches{0};
    std::vector<std::string> first(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Each thread walks the calls from its own starting point, twice, so that different
        // exports and paths overlap in time.
        for (size_t k = 0; k < 2 * cs.size(); ++k) {
          const size_t i = (k + t * cs.size() / kThreads) % cs.size();
          const Outcome o = calls::run(lib(), cs[i], Placement::kHeap, false);
          if (!(o == alone[i]) || !o.damage.empty()) {
            if (mismatches++ == 0 || first[t].empty()) first[t] = cs[i].name + " " + o.damage;
          }
        }
      });
    }
    for (auto& th : threads) th.join();
    probeDoubleReset(-1);
    std::string names;
    for (const auto& f : first) names += f.empty() ? "" : f + "; ";
    EXPECT_EQ(mismatches.load(), 0) << "probe answer " << answer << ": " << names;
  }
}

TEST_P(ReliabilityThreads, SharedReadOnlyInputsReadByManyThreads) {
  for (auto& [answer, cs] : callsByAnswer()) {
    probeDoubleReset(answer);
    // One placement per call: its inputs on read-only pages, shared by every thread.
    std::vector<std::unique_ptr<calls::Placed>> shared;
    std::vector<Outcome> alone;
    for (const auto& c : cs) {
      alone.push_back(calls::run(lib(), c, Placement::kHeap, false));
      shared.push_back(std::make_unique<calls::Placed>(c, Placement::kGuardAfter));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::string> first(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (size_t k = 0; k < cs.size(); ++k) {
          const size_t i = (k + t * cs.size() / kThreads) % cs.size();
          const calls::Call& c = cs[i];
          // The thread's own outputs in place of the shared placement's.
          std::vector<uint32_t> w(shared[i]->words(), shared[i]->words() + shared[i]->wordCount());
          std::vector<std::vector<uint8_t>> outs;
          for (size_t b = 0; b < c.buffers.size(); ++b)
            if (c.buffers[b].output) outs.push_back(c.buffers[b].init);
          for (size_t a = 0; a < c.args.size(); ++a) {
            const int b = c.args[a].buffer;
            if (b < 0 || !c.buffers[b].output) continue;
            int o = 0;
            for (int j = 0; j < b; ++j) o += c.buffers[j].output ? 1 : 0;
            w[a] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(outs[o].data()) + c.args[a].offset);
          }
          const uint32_t status =
              calls::invokeWords(exportAddress(lib(), c.exportIndex), w.data(), static_cast<int>(w.size()));
          if (status != alone[i].status || outs != alone[i].outputs) {
            if (mismatches++ == 0 || first[t].empty()) first[t] = c.name;
          }
        }
      });
    }
    for (auto& th : threads) th.join();
    probeDoubleReset(-1);
    std::string names;
    for (const auto& f : first) names += f.empty() ? "" : f + "; ";
    EXPECT_EQ(mismatches.load(), 0) << "probe answer " << answer << ": " << names;
  }
}

// The rounding mode is each thread's own: threads running the MMSE exports at once under
// different modes get the results of a lone call under their mode.
TEST_P(ReliabilityThreads, MmseUnderEachThreadsOwnRoundingMode) {
  const uint32_t modes[4] = {0x1F80, 0x3F80, 0x5F80, 0x7F80};
  std::vector<calls::Call> cs;
  for (auto& c : calls::sweepCalls(lib(), hostHasClmul(), 5))
    if (calls::isMmse(c.exportIndex)) cs.push_back(std::move(c));
  std::vector<std::vector<Outcome>> alone(4);
  const uint32_t saved = _mm_getcsr();
  for (int m = 0; m < 4; ++m) {
    _mm_setcsr(modes[m]);
    for (const auto& c : cs) alone[m].push_back(calls::run(lib(), c, Placement::kHeap, false));
  }
  _mm_setcsr(saved);
  if (!traits().mmse.truncating) {  // a rounding conversion follows the current mode: the modes show
    int differing = 0;
    for (size_t i = 0; i < cs.size(); ++i) differing += alone[0][i] == alone[1][i] ? 0 : 1;
    EXPECT_GT(differing, 0) << "no call differs between rounding to nearest and down";
  }
  std::atomic<int> mismatches{0};
  std::vector<std::string> first(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      _mm_setcsr(modes[t % 4]);
      for (size_t k = 0; k < 2 * cs.size(); ++k) {
        const size_t i = (k + t * cs.size() / kThreads) % cs.size();
        const Outcome o = calls::run(lib(), cs[i], Placement::kHeap, false);
        if (!(o == alone[t % 4][i]) && mismatches++ >= 0 && first[t].empty()) first[t] = cs[i].name;
        if ((_mm_getcsr() & 0xFFC0) != (modes[t % 4] & 0xFFC0) && first[t].empty()) {
          ++mismatches;
          first[t] = cs[i].name + ": MXCSR changed";
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string names;
  for (const auto& f : first) names += f.empty() ? "" : f + "; ";
  EXPECT_EQ(mismatches.load(), 0) << names;
}

TOV_INSTANTIATE(ReliabilityThreads);

}  // namespace
}  // namespace tovtest
