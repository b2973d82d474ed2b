/*
 * Compares each balance change with the balance last seen for that currency and reports it to an
 * attached sink and, if one is configured, to an append-only file of JSON lines. Balance changes
 * go through record and emit, while writes of the settings store go through recordFlush. Both
 * paths share one Audit object that has no lock, so calls must not overlap between threads.
 */
#include "data/ledger_audit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "platform/director.h"
#include "platform/log.h"

namespace ledger {
namespace {

struct Audit {
  std::function<void(const Change&)> sink;
  std::map<std::string, int64_t> seen;  // the balance after the last recorded change
  std::FILE* file = nullptr;
  bool fileTried = false;
  // Borrowed, not copied: the text must outlive the ReasonScope that set it.
  const char* reason = nullptr;
  std::function<void(const Flush&)> flushSink;
  std::optional<Flush> flushed;  // the last triple the store wrote
};

Audit& audit() {
  static Audit a;
  return a;
}

// Quotes and backslashes are escaped, while control characters are dropped. The cast matters where
// char is signed: without it, UTF-8 bytes from 0x80 up would compare as negative and be dropped
// too.
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

// Reads the environment once per process; a missing path or a failed open is not tried again.
void openFile(Audit& a) {
  if (a.fileTried) return;
  a.fileTried = true;
  if (const char* path = std::getenv("MZO_AUDIT"); path && *path) {
    a.file = std::fopen(path, "a");
    if (!a.file) engine::log("ledger: cannot open the audit file \"%s\"", path);
  }
}

void emit(const Change& change) {
  Audit& a = audit();
  if (a.sink) a.sink(change);
  openFile(a);
  if (a.file) {
    // One line per change, flushed at once: a killed process keeps every change it made.
    std::fprintf(a.file, "{\"reason\":%s,\"currency\":\"%s\",\"amount\":%lld,\"after\":%lld,\"frame\":%llu}\n",
                 jsonText(change.reason).c_str(), change.currency.c_str(), static_cast<long long>(change.amount),
                 static_cast<long long>(change.after), static_cast<unsigned long long>(change.frame));
    std::fflush(a.file);
  }
}

uint64_t frameNow() { return engine::Director::getInstance()->getTotalFrames(); }

}  // namespace

void setAuditSink(std::function<void(const Change&)> sink) {
  audit().sink = std::move(sink);
  // Without this, the first change seen by a new sink could be measured against a balance from
  // before it was attached.
  audit().seen.clear();
}

void resetAuditBalances(int64_t chips, int64_t gems, int64_t xp) {
  audit().seen = {{"chips", chips}, {"gems", gems}, {"xp", xp}};
}

// Scopes form a stack through previous_, so they must end in the reverse order of their creation.
ReasonScope::ReasonScope(const char* reason) : previous_(audit().reason) { audit().reason = reason; }
ReasonScope::~ReasonScope() { audit().reason = previous_; }

const char* currentReason() { return audit().reason ? audit().reason : "unspecified"; }

void record(const char* currency, const char* reason, int64_t before, int64_t after) {
  Audit& a = audit();
  // Before the first open attempt fileTried is false, so the change goes on to emit, which makes
  // that attempt.
  if (!a.sink && a.fileTried && !a.file) return;
  const uint64_t frame = frameNow();
  auto seen = a.seen.find(currency);
  // With 100 last seen, a change from 150 to 130 emits "unaccounted" +50 (after 150), then -20
  // (after 130), so the amounts still add up.
  if (seen != a.seen.end() && seen->second != before) {
    emit({"unaccounted", currency, before - seen->second, before, frame});
  }
  a.seen[currency] = after;
  if (after != before) emit({reason && *reason ? reason : currentReason(), currency, after - before, after, frame});
}

void setFlushSink(std::function<void(const Flush&)> sink) {
  audit().flushSink = std::move(sink);
  audit().flushed.reset();
}

void recordFlush(int64_t chips, int64_t gems, int64_t xp, bool done) {
  Audit& a = audit();
  if (a.flushed && a.flushed->chips == chips && a.flushed->gems == gems && a.flushed->xp == xp) return;
  openFile(a);
  if (!a.flushSink && !a.file) return;
  const Flush flush{chips, gems, xp, frameNow(), done};
  // Only a finished write becomes the reference for skipping repeats. Storing the begun one would
  // suppress its own completion line.
  if (done) a.flushed = flush;
  if (a.flushSink) a.flushSink(flush);
  if (a.file) {
    std::fprintf(a.file, "{\"flush\":%s,\"chips\":%lld,\"gems\":%lld,\"xp\":%lld,\"frame\":%llu}\n",
                 done ? "true" : "\"begin\"", static_cast<long long>(chips), static_cast<long long>(gems),
                 static_cast<long long>(xp), static_cast<unsigned long long>(flush.frame));
    std::fflush(a.file);
  }
}

}  // namespace ledger
