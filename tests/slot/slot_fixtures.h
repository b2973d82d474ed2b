#pragma once
// Shared helpers for the slot engine tests: an independent 48-bit generator and small machines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "slot/evaluation.h"

namespace slot_test {

// The drand48 family's recurrence, written out so tests can predict every draw.
class Lcg48 {
 public:
  explicit Lcg48(long seed) : x_((static_cast<uint64_t>(seed) << 16) | 0x330E) {}
  long next() {
    x_ = (0x5DEECE66DULL * x_ + 0xB) & ((1ULL << 48) - 1);
    return static_cast<long>(x_ >> 17);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next()) % n; }

 private:
  uint64_t x_;
};

inline std::vector<int> reel_codes(const zanvik::reel& r) {
  std::vector<int> out;
  for (const auto& s : r.symbols) out.push_back(s.code);
  return out;
}

inline std::vector<std::vector<int>> window_codes(const zanvik::window& w) {
  std::vector<std::vector<int>> out;
  for (const auto& r : w.reels) out.push_back(reel_codes(r));
  return out;
}

inline zanvik::symbol sym(int code, int type = 1, int pc = 1) { return zanvik::symbol(code, type, pc); }

// Codes 1..9 ordinary, 10 wild, 11 and 12 special; every weight given, rows x 5 reels.
inline zanvik::engine small_engine(const std::string& weights, int rows) {
  zanvik::engine e;
  zanvik::spinner::prepare(e.spinner, "1,2,3,4,5,6,7,8,9,10,11,12", "1,1,1,1,1,1,1,1,1,2,3,3",
                           "1,1,1,1,1,1,1,1,1,1,1,1", weights, rows, 5);
  return e;
}

}  // namespace slot_test
