#include "par.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace slotmath {

long double specials_chance(int divisor) {
  return residue_probability(static_cast<uint32_t>(divisor), 1);
}

// A middle bin b runs from edge b - 2 up to, but not including, edge b - 1, the same half-open
// rule that WinBins applies. Labels and bins agree only while there are kWinBins - 2 edges.
std::string win_bin_label(int bin) {
  auto edge = [](int halves) {
    char buf[32];
    // Edges are stored doubled, so an odd one needs a decimal: 5 prints as "2.5", 4 as "2".
    std::snprintf(buf, sizeof buf, halves % 2 ? "%.1f" : "%.0f", halves / 2.0);
    return std::string(buf);
  };
  if (bin == 0) return "0";
  if (bin == 1) return "(0, " + edge(kWinEdgesHalves[0]) + ")";
  if (bin == kWinBins - 1) return ">= " + edge(kWinEdgesHalves.back());
  return "[" + edge(kWinEdgesHalves[bin - 2]) + ", " + edge(kWinEdgesHalves[bin - 1]) + ")";
}

void StratumAcc::merge(const StratumAcc& o) {
  spins += o.spins;
  total.merge(o.total);
  line.merge(o.line);
  hits += o.hits;
  mega += o.mega;
  five += o.five;
  fs_triggers += o.fs_triggers;
  bonus_triggers += o.bonus_triggers;
  fs_series.merge(o.fs_series);
  bonus_sum.merge(o.bonus_sum);
  for (int i = 0; i < kWinBins; ++i) win_bins[i] += o.win_bins[i];
  for (int i = 0; i < kDepthBins; ++i) depth[i] += o.depth[i];
  // Growing to the other side's size lets an accumulator that was never sized take a merge.
  // comb_hits and comb_pay must have equal lengths, since the loop below indexes both by the
  // first.
  if (comb_hits.size() < o.comb_hits.size()) {
    comb_hits.resize(o.comb_hits.size());
    comb_pay.resize(o.comb_pay.size());
  }
  for (size_t i = 0; i < o.comb_hits.size(); ++i) {
    comb_hits[i].merge(o.comb_hits[i]);
    comb_pay[i].merge(o.comb_pay[i]);
  }
  // The one member that is not a sum. Taking the maximum does not depend on merge order either.
  max_total = std::max(max_total, o.max_total);
}

// Clears the combination sums only; the other counters keep what they hold.
void SimAcc::init(size_t combs) {
  for (StratumAcc& s : strata) {
    s.comb_hits.assign(combs, {});
    s.comb_pay.assign(combs, {});
  }
}

void SimAcc::merge(const SimAcc& o) {
  for (int i = 0; i < 2; ++i) strata[i].merge(o.strata[i]);
  for (int i = 0; i < 3; ++i) wheel[i].merge(o.wheel[i]);
}

namespace {

// Every step can be inverted, so different inputs give different 64-bit results; the unsigned
// products wrap by design.
uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Collects the line wins of one paid spin (its free spins included) per combination. A
// combination pays its multiple per winning line, so a spin's count of winning lines tells its
// pay too: small counts are tallied per stratum, combination and count, and folded into the
// power sums once a chunk (the same integer totals, no 128-bit work per spin).
struct CombTally {
  static constexpr bool kNeedsWindow = false;
  static constexpr int kSmall = 32;
  std::vector<int64_t> hits, pay, multiple;
  std::vector<int> touched;
  std::array<std::vector<uint32_t>, 2> small;  // [stratum][comb * kSmall + hits]
  explicit CombTally(const Kernel& k) : hits(k.combs().size(), 0), pay(k.combs().size(), 0) {
    touched.reserve(hits.size());
    for (const Kernel::CombInfo& c : k.combs()) multiple.push_back(c.multiple);
    for (auto& v : small) v.assign(hits.size() * kSmall, 0);
  }
  __attribute__((always_inline)) void on_line_wins(int comb, int32_t m, int count) {
    if (comb < 0) return;
    if (hits[comb] == 0) touched.push_back(comb);
    hits[comb] += count;
    pay[comb] += static_cast<int64_t>(m) * count;
  }
  void on_window(const uint8_t*, int64_t) {}
  void flush(StratumAcc& s, int stratum) {
    for (int c : touched) {
      const int64_t h = hits[c];
      if (h < kSmall && pay[c] == h * multiple[c]) {
        ++small[stratum][static_cast<size_t>(c) * kSmall + static_cast<size_t>(h)];
      } else {
        s.comb_hits[c].add(h);
        s.comb_pay[c].add(pay[c]);
      }
      hits[c] = pay[c] = 0;
    }
    touched.clear();
  }
  void fold(StratumAcc& s, int stratum) {
    std::vector<uint32_t>& counts = small[stratum];
    for (size_t c = 0; c < hits.size(); ++c) {
      for (int h = 1; h < kSmall; ++h) {
        const uint64_t n = counts[c * kSmall + static_cast<size_t>(h)];
        if (n == 0) continue;
        counts[c * kSmall + static_cast<size_t>(h)] = 0;
        const i128 p = static_cast<i128>(h) * multiple[c];
        s.comb_hits[c].n += n;
        s.comb_hits[c].s1 += static_cast<i128>(n) * h;
        s.comb_hits[c].s2 += static_cast<i128>(n) * h * h;
        s.comb_pay[c].n += n;
        s.comb_pay[c].s1 += n * p;
        s.comb_pay[c].s2 += n * p * p;
      }
    }
  }
};

// Bin edges in bets per line, doubled: a win w falls below edge i when 2 w < edge_i * lines.
struct WinBins {
  std::array<int64_t, kWinEdgesHalves.size()> twice_edge{};
  explicit WinBins(int lines) {
    // Both sides of the comparison are doubled to stay in integers. An edge of 1.5 is stored as 3,
    // and with 20 lines becomes 60; a win of 30 doubles to 60 and so falls in the bin above that
    // edge.
    for (size_t i = 0; i < kWinEdgesHalves.size(); ++i) twice_edge[i] = static_cast<int64_t>(kWinEdgesHalves[i]) * lines;
  }
  int operator()(int64_t total) const {
    if (total <= 0) return 0;
    // Doubling such a total would overflow, so it goes to the top bin without the walk.
    if (total > INT64_MAX / 2) return kWinBins - 1;
    const int64_t twice = total * 2;
    int bin = 1;  // most wins are small: a short walk from the bottom
    while (bin < kWinBins - 1 && twice >= twice_edge[bin - 1]) ++bin;
    return bin;
  }
};

// Small returns are counted by value and folded into the power sums at the end of the chunk:
// the same integer totals, without 128-bit arithmetic on every spin.
template <bool kHigh>
struct SmallFold {
  static constexpr int kValues = 256;
  // Each stratum takes every other spin of a chunk, so a count stays below 2^16.
  static_assert(kChunkSpins / 2 < (1u << 16));
  std::array<uint16_t, kValues> count{};
  // False when x was added to the sums at once (it is not small).
  bool add(PowerSums<kHigh>& s, int64_t x) {
    if (static_cast<uint64_t>(x) < kValues) {
      ++count[static_cast<size_t>(x)];
      return true;
    }
    s.add(x);
    return false;
  }
  // each(v, c) for every small value v seen c > 0 times, so that counts by value fold too.
  template <class Each>
  void fold(PowerSums<kHigh>& s, Each&& each) {
    s.n += count[0];
    if (count[0]) each(0, uint64_t{count[0]});
    count[0] = 0;
    for (int v = 1; v < kValues; ++v) {
      const uint64_t c = count[v];
      if (c == 0) continue;
      each(v, c);
      count[v] = 0;
      const i128 x2 = static_cast<i128>(v) * v;
      s.n += c;
      s.s1 += static_cast<i128>(c) * v;
      s.s2 += c * x2;
      if constexpr (kHigh) {
        s.s3 += c * x2 * v;
        s.s4 += c * x2 * x2;
      }
    }
  }
};

// Spins, bonus games and the separate wheel games all draw from one generator, so changing the
// order or number of draws changes the results for a given seed. The family is a template
// argument, which keeps that test out of the spin loop.
template <Family F>
void run_chunk(const Kernel& k, uint64_t seed, uint64_t chunk, uint64_t spins, SimAcc& acc) {
  Rand48 rng;
  rng.set_state(chunk_state(seed, chunk));
  const int lines = k.lines();
  const WinBins win_bin(lines);
  const int64_t mega_pay = 3 * static_cast<int64_t>(lines);  // the game's megaWin: 3 x the total bet
  CombTally tally(k);
  std::array<SmallFold<true>, 2> small_total;
  std::array<SmallFold<false>, 2> small_line;
  // Plays the free spins below. It shares the paid spin's tally, so their line wins count towards
  // the paid spin that started the series.
  auto spin = [&](bool paid_with_specials) {
    if constexpr (F == Family::roll_down) return k.spin_roll(rng, paid_with_specials, tally);
    else return k.spin_drop(rng, paid_with_specials ? 1 : 3, tally);
  };
  // Spin i of the chunk is spin chunk * kChunkSpins + i of the run; chunks start even.
  static_assert(kChunkSpins % 2 == 0);
  // Alternating keeps the strata within one spin of each other: 5 spins put 0, 2 and 4 in the
  // first and 1 and 3 in the second.
  auto with_specials = [](uint64_t i) { return (i & 1) != 0; };
  auto each = [&](uint64_t i, const SpinResult& r) __attribute__((always_inline)) {
    const int stratum = static_cast<int>(i & 1);
    StratumAcc& st = acc.strata[stratum];
    // total gathers the free series and bonus games as well, while r.pay remains the paid spin's
    // own line pay.
    int64_t total = r.pay;
    auto bonus_game = [&] {
      const WheelGame g = play_wheel(rng, WheelPolicy::random);
      st.bonus_sum.add(g.sum);
      // The wheel's sum is in total bets and line pays are in bets per line, so it is multiplied
      // by lines before joining the total. bonus_sum keeps it unscaled.
      total += g.sum * lines;
    };
    const bool fs = k.scatter_triggers(r.scatters), bonus = k.bonus_triggers(r.bonuses);
    if (fs) {
      ++st.fs_triggers;
      int left = kFreeSpinsAwarded;
      int64_t series = 0;
      // A scatter inside the series starts it over; the cap only guards a configuration that
      // would retrigger for ever.
      for (int played = 0; left > 0 && played < 100000; ++played) {
        --left;
        const SpinResult f = spin(false);
        series += f.pay;
        // Sets the remaining spins and does not add to them: a trigger on the fourth of ten free
        // spins raises 6 left to 10, making 14 in all if no other follows.
        if (k.scatter_triggers(f.scatters)) left = kFreeSpinsAwarded;
        // A bonus game won inside the series goes to the spin's total but not to series, which
        // holds line pays alone.
        if (k.bonus_triggers(f.bonuses)) bonus_game();
      }
      st.fs_series.add(series);
      total += series;
    }
    if (bonus) {
      ++st.bonus_triggers;
      bonus_game();
    }
    ++st.spins;
    // Small returns are binned and counted at the fold, by value.
    if (!small_total[stratum].add(st.total, total)) {
      // Reached only when the total was not small; the callback of the fold below makes the same
      // three updates for the rest. A change to one must be made in the other.
      st.hits += total > 0;
      ++st.win_bins[win_bin(total)];
      st.max_total = std::max(st.max_total, total);
    }
    // Compares the paid spin's own line pay, without free spins or bonus games. Small pays are
    // tested against mega_pay at the fold.
    if (!small_line[stratum].add(st.line, r.pay)) st.mega += r.pay >= mega_pay;
    st.five += r.five_of_kind;
    // One step goes to index 0 and anything beyond kDepthBins shares the last bin. steps must be
    // at least 1, or the index would fall before the array.
    ++st.depth[std::min(r.steps, kDepthBins) - 1];
    // Has to follow the free spins, so that a combination's lines from the whole series enter the
    // sums as one observation and its variance is per paid spin.
    if (!tally.touched.empty()) tally.flush(st, stratum);
  };
  if constexpr (F == Family::roll_down) k.roll_run(rng, spins, with_specials, tally, each);
  else k.drop_run(rng, spins, [](uint64_t i) { return i & 1 ? 1 : 3; }, tally, each);
  for (int s = 0; s < 2; ++s) {
    StratumAcc& st = acc.strata[s];
    // The callback receives a value and how often it came up, so it adds c at a time. The value 0
    // lands in bin 0 and adds no hit.
    small_total[s].fold(st.total, [&](int v, uint64_t c) {
      st.hits += v > 0 ? c : 0;
      st.win_bins[win_bin(v)] += c;
      st.max_total = std::max<int64_t>(st.max_total, v);
    });
    small_line[s].fold(st.line, [&](int v, uint64_t c) { st.mega += v >= mega_pay ? c : 0; });
    tally.fold(st, s);
  }
  // These games stand apart from any spin and measure each wheel policy against its exact value.
  // Their number is the same for a short last chunk as for a full one.
  for (int p = 0; p < 3; ++p)
    for (int g = 0; g < kWheelGamesPerChunk; ++g) acc.wheel[p].add(play_wheel(rng, static_cast<WheelPolicy>(p)).sum);
}

}  // namespace

uint64_t chunk_state(uint64_t seed, uint64_t chunk) {
  // The seed is mixed before the chunk number is combined with it. With a plain XOR, seed 0 chunk
  // 1 and seed 1 chunk 0 would start from the same state.
  return splitmix64(splitmix64(seed) ^ chunk) & Rand48::kMask;
}

// Adds to acc without clearing it, so one accumulator can take many chunks.
void simulate_chunk(const Kernel& k, uint64_t seed, uint64_t chunk, uint64_t spins, SimAcc& acc) {
  if (k.family() == Family::roll_down)
    run_chunk<Family::roll_down>(k, seed, chunk, spins, acc);
  else
    run_chunk<Family::drop_down>(k, seed, chunk, spins, acc);
}

// The chunk range lets a long run be split: parts played with the same seed and total spins, over
// ranges that do not overlap, merge to the sums of the whole.
SimAcc simulate(const Kernel& k, const SimOptions& opt) {
  const uint64_t all = chunk_count(opt.spins);
  // last_chunk is inclusive. Comparing before adding one keeps the largest 64-bit value, usable as
  // "to the end", from wrapping to zero.
  const uint64_t end = opt.last_chunk >= all ? all : opt.last_chunk + 1;
  const uint64_t first = std::min(opt.first_chunk, end);
  const uint64_t chunks = end > first ? end - first : 0;
  // The run's last chunk may be short. If chunks held 100 spins, chunks 1 to 2 of a 250-spin run
  // would give min(250, 300) - 100 = 150.
  const uint64_t to_play = chunks == 0 ? 0 : std::min(opt.spins, end * kChunkSpins) - first * kChunkSpins;
  // At least one thread, even for a zero or negative option, and no more threads than chunks.
  const int threads = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(std::max(opt.threads, 1), std::max<uint64_t>(chunks, 1))));
  std::atomic<uint64_t> next{first}, done{0};
  // One accumulator per thread, so the spin loop needs no lock; they are read only after the
  // joins.
  std::vector<SimAcc> partial(threads);
  for (SimAcc& a : partial) a.init(k.combs().size());
  auto worker = [&](int t) {
    // Each thread reads its own copy on the heap: a kernel on a stack can share the 4 KB page
    // offsets of the spin loop's window, and the processor then holds table reads back behind
    // those stores (two thirds of the speed, depending on the caller's frame).
    const auto own = std::make_unique<const Kernel>(k);
    for (;;) {
      // Each chunk number is handed out once. Every worker also draws one number past the end
      // before it stops, so next finishes above end.
      const uint64_t c = next.fetch_add(1);
      if (c >= end) return;
      const uint64_t n = std::min(kChunkSpins, opt.spins - c * kChunkSpins);
      simulate_chunk(*own, opt.seed, c, n, partial[t]);
      // Relaxed order is enough, because this counter feeds nothing but the progress display.
      done.fetch_add(n, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker, t);
  std::atomic<bool> finished{false};
  std::thread progress;
  if (opt.progress) {
    progress = std::thread([&] {
      while (!finished.load()) {
        // The lower bound of 1 avoids dividing by zero when the range is empty.
        std::fprintf(stderr, "\r  %5.1f %%  (%llu of %llu spins)", 100.0 * done.load() / std::max<uint64_t>(to_play, 1),
                     static_cast<unsigned long long>(done.load()), static_cast<unsigned long long>(to_play));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      std::fprintf(stderr, "\r%60s\r", "");
    });
  }
  // The calling thread works as number 0, which is why the pool starts at 1.
  worker(0);
  for (std::thread& t : pool) t.join();
  // Set after the workers have joined; the display thread may finish its 200 ms sleep before it
  // notices.
  finished = true;
  if (progress.joinable()) progress.join();
  // Integer sums: the grouping of chunks over threads cannot change the totals.
  SimAcc acc;
  acc.init(k.combs().size());
  for (const SimAcc& a : partial) acc.merge(a);
  return acc;
}

// ---- raw sums as JSON ----

namespace {

std::string int128_text(i128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  i128 u = negative ? -v : v;
  std::string s;
  while (u) {
    s += static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  }
  if (negative) s += '-';
  return std::string(s.rbegin(), s.rend());
}

bool int128_of(const Json::Value& v, i128& out) {
  if (!v.isString()) return false;
  const std::string s = v.asString();
  size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  // At most 34 digits: ten thousand such partials still sum inside the 128-bit range.
  if (i == s.size() || s.size() - i > 34) return false;
  i128 x = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    x = x * 10 + (s[i] - '0');
  }
  out = s[0] == '-' ? -x : x;
  return true;
}

// The order is n, s1, s2 and, for high moments, s3 and s4. sums_of reads by position and expects
// exactly 3 or 5 elements.
template <bool kHigh>
Json::Value sums_json(const PowerSums<kHigh>& p) {
  Json::Value o(Json::arrayValue);
  o.append(Json::UInt64{p.n});
  o.append(int128_text(p.s1));
  o.append(int128_text(p.s2));
  if constexpr (kHigh) {
    o.append(int128_text(p.s3));
    o.append(int128_text(p.s4));
  }
  return o;
}

// A failure part-way leaves p partly filled, so the caller has to discard it.
template <bool kHigh>
bool sums_of(const Json::Value& v, PowerSums<kHigh>& p) {
  const Json::ArrayIndex n = kHigh ? 5 : 3;
  if (!v.isArray() || v.size() != n || !v[0].isUInt64()) return false;
  p.n = v[0].asUInt64();
  return int128_of(v[1], p.s1) && int128_of(v[2], p.s2) && (!kHigh || (int128_of(v[3], p.s3) && int128_of(v[4], p.s4)));
}

Json::Value counts_json(const uint64_t* c, size_t n) {
  Json::Value o(Json::arrayValue);
  for (size_t i = 0; i < n; ++i) o.append(Json::UInt64{c[i]});
  return o;
}

// The length must match exactly, so sums written with a different number of bins are refused
// rather than misread. On failure c may be partly filled.
bool counts_of(const Json::Value& v, uint64_t* c, size_t n) {
  if (!v.isArray() || v.size() != n) return false;
  for (Json::ArrayIndex i = 0; i < n; ++i) {
    if (!v[i].isUInt64()) return false;
    c[i] = v[i].asUInt64();
  }
  return true;
}

}  // namespace

Json::Value acc_json(const SimAcc& acc) {
  Json::Value o;
  for (const StratumAcc& s : acc.strata) {
    Json::Value j;
    j["spins"] = Json::UInt64{s.spins};
    j["total"] = sums_json(s.total);
    j["line"] = sums_json(s.line);
    // acc_from_json unpacks these five by position, so a change of order has to be made in both.
    const uint64_t counts[5] = {s.hits, s.mega, s.five, s.fs_triggers, s.bonus_triggers};
    j["hits_mega_five_fs_bonus"] = counts_json(counts, 5);
    j["fs_series"] = sums_json(s.fs_series);
    j["bonus_sum"] = sums_json(s.bonus_sum);
    j["win_bins"] = counts_json(s.win_bins.data(), s.win_bins.size());
    j["depth"] = counts_json(s.depth.data(), s.depth.size());
    // Created explicitly so that a kernel without combinations writes empty arrays; a null here
    // would fail the reader's isArray test.
    j["comb_hits"] = Json::Value(Json::arrayValue);
    j["comb_pay"] = Json::Value(Json::arrayValue);
    for (size_t c = 0; c < s.comb_hits.size(); ++c) {
      j["comb_hits"].append(sums_json(s.comb_hits[c]));
      j["comb_pay"].append(sums_json(s.comb_pay[c]));
    }
    j["max_total"] = Json::Int64{s.max_total};
    o["strata"].append(j);
  }
  for (const Sums& w : acc.wheel) o["wheel"].append(sums_json(w));
  return o;
}

// acc is reset first and filled as members pass, so its content has no meaning after a false
// return. combs must be the kernel's combination count. error may be null; otherwise it names the
// failing member by path, such as strata[1].win_bins.
bool acc_from_json(const Json::Value& v, size_t combs, SimAcc& acc, std::string* error) {
  auto fail = [&](const std::string& member) {
    if (error) *error = "sums." + member + " is not what mzo-slot writes";
    return false;
  };
  acc = SimAcc{};
  acc.init(combs);
  // Must come before any lookup by name, which JsonCpp allows only on objects or null. A missing
  // member then reads as null and fails its own type test.
  if (!v.isObject()) return fail("");
  if (!v["strata"].isArray() || v["strata"].size() != 2) return fail("strata");
  for (Json::ArrayIndex i = 0; i < 2; ++i) {
    const Json::Value& j = v["strata"][i];
    StratumAcc& s = acc.strata[i];
    const std::string at = "strata[" + std::to_string(i) + "].";
    if (!j.isObject()) return fail(at);
    if (!j["spins"].isUInt64()) return fail(at + "spins");
    s.spins = j["spins"].asUInt64();
    if (!sums_of(j["total"], s.total)) return fail(at + "total");
    if (!sums_of(j["line"], s.line)) return fail(at + "line");
    uint64_t counts[5];
    if (!counts_of(j["hits_mega_five_fs_bonus"], counts, 5)) return fail(at + "hits_mega_five_fs_bonus");
    s.hits = counts[0];
    s.mega = counts[1];
    s.five = counts[2];
    s.fs_triggers = counts[3];
    s.bonus_triggers = counts[4];
    if (!sums_of(j["fs_series"], s.fs_series)) return fail(at + "fs_series");
    if (!sums_of(j["bonus_sum"], s.bonus_sum)) return fail(at + "bonus_sum");
    if (!counts_of(j["win_bins"], s.win_bins.data(), s.win_bins.size())) return fail(at + "win_bins");
    if (!counts_of(j["depth"], s.depth.data(), s.depth.size())) return fail(at + "depth");
    if (!j["comb_hits"].isArray() || j["comb_hits"].size() != combs) return fail(at + "comb_hits");
    if (!j["comb_pay"].isArray() || j["comb_pay"].size() != combs) return fail(at + "comb_pay");
    for (Json::ArrayIndex c = 0; c < combs; ++c) {
      if (!sums_of(j["comb_hits"][c], s.comb_hits[c])) return fail(at + "comb_hits");
      if (!sums_of(j["comb_pay"][c], s.comb_pay[c])) return fail(at + "comb_pay");
    }
    if (!j["max_total"].isInt64()) return fail(at + "max_total");
    s.max_total = j["max_total"].asInt64();
  }
  if (!v["wheel"].isArray() || v["wheel"].size() != 3) return fail("wheel");
  for (Json::ArrayIndex p = 0; p < 3; ++p)
    if (!sums_of(v["wheel"][p], acc.wheel[p])) return fail("wheel");
  return true;
}

// ---- the sheet -------------------------------------------------------------------------------

namespace {

struct Est {
  long double mean = 0, var = 0;  // var of the estimate
};

// Unlike Est, the variance here is that of a single observation; mix and one divide it by n.
struct Part {
  long double mean = 0, var = 0;  // per spin
  uint64_t n = 0;
};

template <class M>
Part moments_part(const M& m, uint64_t n, long double scale) {
  // m holds only the spins where the quantity was not zero; n counts all spins.
  Part p;
  p.n = n;
  if (n == 0) return p;
  // With n = 100 and four entries of 50, s1 is 200 and s2 is 10000, so m1 is 2, m2 is 100 and the
  // variance 96. A scale of 1/20 makes that a mean of 0.1 and a variance of 0.24.
  const long double m1 = static_cast<long double>(m.s1) / n, m2 = static_cast<long double>(m.s2) / n;
  p.mean = m1 * scale;
  // Rounding can take the difference slightly below zero, which would later reach a square root.
  p.var = std::max(0.0L, m2 - m1 * m1) * scale * scale;
  return p;
}

// Counts of rare events (a combination's lines): the variance never falls below that of one more
// event of size `unit`, so that a combination not yet seen still gets an interval.
template <class M>
Part count_part(const M& m, uint64_t n, long double scale, long double unit) {
  Part p = moments_part(m, n, scale);
  if (n == 0) return p;
  // For a combination not seen in 999 spins the first factor is 1 / 1000, so the floor is a
  // thousandth of the squared, scaled unit.
  const long double floor = (m.n + 1.0L) / (n + 1.0L) * unit * unit * scale * scale;
  p.var = std::max(p.var, floor);
  return p;
}

Part rate_part(uint64_t k, uint64_t n) {
  Part p;
  p.n = n;
  if (n == 0) return p;
  p.mean = static_cast<long double>(k) / n;
  // Only the variance uses the adjusted rate. For 0 of 96, t is 2 / 100 and the variance 0.0196,
  // while the mean stays 0.
  const long double t = (k + 2.0L) / (n + 4.0L);  // Agresti-Coull, so that 0 of n still has a width
  p.var = t * (1 - t);
  return p;
}

// The strata are sampled separately, so means combine by weight and variances by squared weight.
// Weights 0.75 and 0.25 with means 0.8 and 1.2 give 0.9. A stratum of weight 0 is skipped whatever
// it holds.
Est mix(const std::array<long double, 2>& w, const std::array<Part, 2>& parts) {
  Est e;
  for (int i = 0; i < 2; ++i) {
    if (w[i] == 0) continue;
    e.mean += w[i] * parts[i].mean;
    if (parts[i].n > 0) e.var += w[i] * w[i] * parts[i].var / parts[i].n;
  }
  return e;
}

// The result is stored twice, so that exact_vs can replace the headline value and still keep the
// simulated one with its interval.
Figure simulated(const Est& e) {
  Figure f;
  const long double h = kZ95 * std::sqrt(e.var);
  f.value = e.mean;
  f.lo = e.mean - h;
  f.hi = e.mean + h;
  f.simulated = true;
  f.sim = f.value;
  f.sim_lo = f.lo;
  f.sim_hi = f.hi;
  return f;
}

// Leaves both flags set, which marks the figure as one whose two values can be compared; the exact
// value gets an interval of no width.
Figure exact_vs(long double exact, const Est& e) {
  Figure f = simulated(e);
  f.value = exact;
  f.exact = true;
  f.lo = f.hi = exact;
  return f;
}

}  // namespace

// acc must come from the same kernel, since combinations are matched by index. Of opt only the
// seed is used, to label the sheet.
MachineSheet build_sheet(std::optional<int> machine, const Kernel& k, const SimAcc& acc, const SimOptions& opt) {
  MachineSheet sh;
  sh.machine = machine;
  sh.family = k.family();
  sh.lines = k.lines();
  sh.rows = k.rows();
  sh.reels = k.reels();
  sh.spins = acc.strata[0].spins + acc.strata[1].spins;
  sh.seed = opt.seed;
  const long double L = std::max(1, k.lines());
  // Turns pays in bets per line into total bets: with 20 lines, a pay of 50 is 2.5 total bets. L
  // is at least 1, so the division is defined.
  const long double per_tb = 1.0L / L;
  const bool roll = k.family() == Family::roll_down;
  const ExactSheet ex = exact_sheet(k);
  const ExactStratum &en = ex.without_specials, &es = ex.with_specials;
  const auto& s0 = acc.strata[0];
  const auto& s1 = acc.strata[1];
  auto one = [](const Part& p) { return Est{p.mean, p.n ? p.var / p.n : 0}; };
  // Tallies agreement for figures that have both an exact and a simulated value; others leave both
  // counters alone.
  auto count = [&](Figure& f) {
    if (!f.exact || !f.simulated) return;
    ++sh.exact_figures;
    sh.exact_agreeing += f.agrees();
  };

  const Est line0 = one(moments_part(s0.line, s0.spins, per_tb)), line1 = one(moments_part(s1.line, s1.spins, per_tb));
  sh.line_rtp_without_specials = en.line_exact ? exact_vs(en.line_rtp, line0) : simulated(line0);
  sh.line_rtp_with_specials = es.line_exact ? exact_vs(es.line_rtp, line1) : simulated(line1);
  const Est fs1 = one(rate_part(s1.fs_triggers, s1.spins)), bo1 = one(rate_part(s1.bonus_triggers, s1.spins));
  sh.free_spin_trigger_rate = es.triggers_exact ? exact_vs(es.free_spin_trigger, fs1) : simulated(fs1);
  sh.bonus_trigger_rate = es.triggers_exact ? exact_vs(es.bonus_trigger, bo1) : simulated(bo1);

  // Free spins are played the same way whichever stratum started them, so both sets of series are
  // pooled and averaged per series, not per paid spin.
  Sums series = s0.fs_series;
  series.merge(s1.fs_series);
  sh.free_spin_series = series.n;
  sh.bonus_games = s0.bonus_sum.n + s1.bonus_sum.n;
  const Est series_est = one(moments_part(series, series.n, per_tb));
  // Without specials no trigger symbol can land, so a series is exactly ten plain spins.
  const bool series_exact = roll && en.line_exact && en.triggers_exact && en.free_spin_trigger == 0 && en.bonus_trigger == 0;
  // An average of a sum needs no independence, so the value is the number of spins times that of
  // one. It is reported as exact only when series_exact holds.
  const long double series_value = kFreeSpinsAwarded * en.line_rtp;
  sh.free_spin_series_value = series_exact ? exact_vs(series_value, series_est) : simulated(series_est);

  std::array<long double, 3> wheel_value{};
  for (int p = 0; p < 3; ++p) {
    wheel_value[p] = wheel_exact(static_cast<WheelPolicy>(p)).expected_sum;
    sh.wheel_games += acc.wheel[p].n;
    sh.bonus_wheel_expected_sum[p] = exact_vs(wheel_value[p], one(moments_part(acc.wheel[p], acc.wheel[p].n, 1)));
  }
  // run_chunk plays its bonus games with the random policy, so that policy's value enters the RTP.
  const long double W = wheel_value[static_cast<int>(WheelPolicy::random)];

  const bool rtp_exact = series_exact && es.line_exact && es.triggers_exact;
  for (int b = 0; b < 3; ++b) {
    BandSheet& band = sh.bands[b];
    // Outside the roll_down family the weight of the second stratum is 1, so the first drops out
    // and the three bands differ in nothing.
    const long double p = roll ? specials_chance(kLevelBands[b].divisor) : 1.0L;
    band.specials_chance = p;
    const std::array<long double, 2> w{1 - p, p};
    const Est total = mix(w, {moments_part(s0.total, s0.spins, per_tb), moments_part(s1.total, s1.spins, per_tb)});
    // Each stratum adds its line return and the trigger chances times what a trigger is worth: 0.6
    // for lines and a 0.01 chance of a series worth 6 make 0.66 before the bonus term. No bonus
    // inside a series is needed, as series_exact requires that chance to be zero.
    const long double rtp_value = w[0] * (en.line_rtp + en.free_spin_trigger * series_value + en.bonus_trigger * W) +
                                  w[1] * (es.line_rtp + es.free_spin_trigger * series_value + es.bonus_trigger * W);
    band.rtp = rtp_exact ? exact_vs(rtp_value, total) : simulated(total);
    band.hit_frequency = simulated(mix(w, {rate_part(s0.hits, s0.spins), rate_part(s1.hits, s1.spins)}));
    band.mega_win_rate = simulated(mix(w, {rate_part(s0.mega, s0.spins), rate_part(s1.mega, s1.spins)}));
    band.five_of_kind_rate = simulated(mix(w, {rate_part(s0.five, s0.spins), rate_part(s1.five, s1.spins)}));
    const Est fsr = mix(w, {rate_part(s0.fs_triggers, s0.spins), rate_part(s1.fs_triggers, s1.spins)});
    const Est bor = mix(w, {rate_part(s0.bonus_triggers, s0.spins), rate_part(s1.bonus_triggers, s1.spins)});
    // Needs exact triggers but not exact line pays, so these can be exact where the RTP is not.
    // Both count triggers on the paid spin itself: a series counts once, however many spins it
    // has.
    if (en.triggers_exact && es.triggers_exact) {
      band.free_spins_per_paid_spin = exact_vs(w[0] * en.free_spin_trigger + w[1] * es.free_spin_trigger, fsr);
      band.bonus_games_per_paid_spin = exact_vs(w[0] * en.bonus_trigger + w[1] * es.bonus_trigger, bor);
    } else {
      band.free_spins_per_paid_spin = simulated(fsr);
      band.bonus_games_per_paid_spin = simulated(bor);
    }
    // Volatility: sigma of the return per total bet, its interval by the delta method.
    {
      long double m1 = 0, m2 = 0, c11 = 0, c12 = 0, c22 = 0;
      for (int i = 0; i < 2; ++i) {
        const Moments& m = acc.strata[i].total;
        const uint64_t n = acc.strata[i].spins;
        if (w[i] == 0 || n == 0) continue;
        const long double a1 = m.raw(1) * per_tb, a2 = m.raw(2) * per_tb * per_tb;
        const long double a3 = m.raw(3) * per_tb * per_tb * per_tb, a4 = m.raw(4) * per_tb * per_tb * per_tb * per_tb;
        // The raw moments are mixed, not the two variances, so that the gap between the strata
        // counts too. Constant returns of 0 and 2 at equal weight give m1 = 1, m2 = 2 and a
        // variance of 1, though neither stratum varies.
        m1 += w[i] * a1;
        m2 += w[i] * a2;
        // c11, c12 and c22 are the variances and the covariance of the estimated m1 and m2, which
        // is why moments up to the fourth are collected.
        c11 += w[i] * w[i] * (a2 - a1 * a1) / n;
        c12 += w[i] * w[i] * (a3 - a1 * a2) / n;
        c22 += w[i] * w[i] * (a4 - a2 * a2) / n;
      }
      const long double var = std::max(0.0L, m2 - m1 * m1);
      const long double sd = std::sqrt(var);
      // The variance m2 - m1 * m1 has slopes -2 * m1 and 1 in the two moments, which gives these
      // three terms.
      const long double var_of_var = std::max(0.0L, 4 * m1 * m1 * c11 - 4 * m1 * c12 + c22);
      // Going from variance to its square root divides the error variance by four times the
      // variance: 16 when sigma is 2. With sigma 0 that slope has no value, so the width is set to
      // 0.
      Est e{sd, sd > 0 ? var_of_var / (4 * var) : 0};
      band.volatility = simulated(e);
    }
    for (int i = 0; i < kWinBins; ++i)
      band.win_distribution[i] = simulated(mix(w, {rate_part(s0.win_bins[i], s0.spins), rate_part(s1.win_bins[i], s1.spins)}));
    for (int i = 0; i < kDepthBins; ++i)
      band.cascade_depth[i] = simulated(mix(w, {rate_part(s0.depth[i], s0.spins), rate_part(s1.depth[i], s1.spins)}));
    count(band.rtp);
    count(band.free_spins_per_paid_spin);
    count(band.bonus_games_per_paid_spin);
  }
  sh.largest_win = std::max(s0.max_total, s1.max_total) * per_tb;

  const auto& combs = k.combs();
  for (size_t c = 0; c < combs.size(); ++c) {
    CombRow row;
    row.code = combs[c].code;
    row.type = combs[c].type;
    row.numb = combs[c].numb;
    row.multiple = combs[c].multiple;
    for (int b = 0; b < 3; ++b) {
      const long double p = sh.bands[b].specials_chance;
      const std::array<long double, 2> w{1 - p, p};
      // At least 1, so that a combination with a multiple of 0 still gets an interval.
      const long double unit = std::max(1, std::abs(combs[c].multiple));
      const Est hits = mix(w, {count_part(s0.comb_hits[c], s0.spins, 1, 1), count_part(s1.comb_hits[c], s1.spins, 1, 1)});
      const Est pay = mix(w, {count_part(s0.comb_pay[c], s0.spins, per_tb, unit), count_part(s1.comb_pay[c], s1.spins, per_tb, unit)});
      if (rtp_exact) {
        const long double h0 = en.comb_hits[c], h1 = es.comb_hits[c];
        const long double fs_lines = kFreeSpinsAwarded * h0;
        // Lines won in a free series count towards the paid spin that began it, as CombTally
        // records them, so the exact figure adds the expected lines of a series.
        const long double hv = w[0] * (h0 + en.free_spin_trigger * fs_lines) + w[1] * (h1 + es.free_spin_trigger * fs_lines);
        row.hits_per_spin[b] = exact_vs(hv, hits);
        // Expected lines times multiple, in total bets: 0.02 lines at multiple 50 on 20 lines
        // contribute 0.05.
        row.rtp_contribution[b] = exact_vs(hv * combs[c].multiple * per_tb, pay);
      } else {
        row.hits_per_spin[b] = simulated(hits);
        row.rtp_contribution[b] = simulated(pay);
      }
      for (const Figure* f : {&row.hits_per_spin[b], &row.rtp_contribution[b]})
        if (f->exact && f->simulated) {
          // Kept apart from exact_figures, so the many combination rows do not swamp the agreement
          // count of the main figures.
          ++sh.combination_figures;
          sh.combination_agreeing += f->agrees();
        }
      Figure share = row.rtp_contribution[b];
      // Exact parts are divided by the headline RTP and simulated parts by the simulated RTP, so
      // each share stays within one source. The bounds are only rescaled, with the RTP taken as
      // fixed.
      const long double rtp = sh.bands[b].rtp.value, rtp_sim = sh.bands[b].rtp.sim;
      // A band that returns nothing gets a share of 0 instead of a division by zero.
      auto div = [](long double a, long double d) { return d != 0 ? a / d : 0; };
      share.value = div(share.value, rtp);
      share.lo = div(share.lo, rtp);
      share.hi = div(share.hi, rtp);
      share.sim = div(share.sim, rtp_sim);
      share.sim_lo = div(share.sim_lo, rtp_sim);
      share.sim_hi = div(share.sim_hi, rtp_sim);
      row.rtp_share[b] = share;
    }
    sh.combinations.push_back(row);
  }

  // The figures that belong to no band are counted here once, after the loop above has counted
  // those of each band.
  count(sh.line_rtp_without_specials);
  count(sh.line_rtp_with_specials);
  count(sh.free_spin_trigger_rate);
  count(sh.bonus_trigger_rate);
  count(sh.free_spin_series_value);
  for (Figure& f : sh.bonus_wheel_expected_sum) count(f);
  return sh;
}

}  // namespace slotmath
