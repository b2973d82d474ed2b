#pragma once
// The ledger's audit: every change of coins, gems and experience with its reason, the amount,
// the balance after it and the frame. With MZO_AUDIT=FILE each change is one JSON line there;
// tests attach a sink. A balance that moved between two recorded changes (written straight into
// DataCenter's members) is reported as one "unaccounted" change, so nothing moves unseen.
#include <cstdint>
#include <functional>
#include <string>

namespace ledger {

struct Change {
  std::string reason;
  std::string currency;  // "chips", "gems" or "xp"
  int64_t amount = 0;    // signed: credits > 0, debits < 0
  int64_t after = 0;
  uint64_t frame = 0;
};

// Replaces the sink (empty: none) and forgets the balances last seen.
void setAuditSink(std::function<void(const Change&)> sink);
// The balances as they stand now become the audit's starting point (no change recorded).
void resetAuditBalances(int64_t chips, int64_t gems, int64_t xp);

// The reason of changes made without one inside this scope (innermost wins).
class ReasonScope {
 public:
  explicit ReasonScope(const char* reason);
  ~ReasonScope();
  ReasonScope(const ReasonScope&) = delete;
  ReasonScope& operator=(const ReasonScope&) = delete;

 private:
  const char* previous_;
};
const char* currentReason();  // "unspecified" outside every scope

// Called by DataCenter for each balance it changes.
void record(const char* currency, const char* reason, int64_t before, int64_t after);

// A flush of the balances to the settings store, in two lines: {"flush":"begin",…} before the
// store writes them and {"flush":true,"chips","gems","xp","frame"} once it has. A relaunch after
// a kill starts from the last written triple, or from a begun one when the kill came during its
// write. A flush that leaves the balances as the last written ones writes no line.
struct Flush {
  int64_t chips = 0;
  int64_t gems = 0;
  int64_t xp = 0;
  uint64_t frame = 0;
  bool done = false;  // false: about to be written
};
void setFlushSink(std::function<void(const Flush&)> sink);
void recordFlush(int64_t chips, int64_t gems, int64_t xp, bool done);

}  // namespace ledger
