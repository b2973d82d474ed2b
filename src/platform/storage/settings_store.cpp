#include "platform/storage/settings_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/storage/file_utils.h"

namespace engine {
namespace {

// The value stays text whatever its type, so it goes to and from the table unchanged and can be
// parsed when read as another type.
struct Value {
  SettingsStore::Type type = SettingsStore::Type::String;
  std::string text;
};

// Nine significant digits bring any finite float back exactly: 0.1f becomes "0.100000001", which
// parses to the same float.
std::string floatText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// Whole-text parses only: "12abc" or " 12" are not numbers.
bool parseInt(const std::string& text, int32_t& out) {
  // strtoll() skips leading white space by itself, so it has to be refused beforehand.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The parse must reach the stored length, not just a NUL byte inside the text. errno catches
  // numbers too large even for long long, which strtoll() clamps.
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parseFloat(const std::string& text, float& out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  // strtof() also reads "inf" and "nan", so non-finite values written by floatText() can be read
  // again.
  float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

// Every live store, so that going to the background can flush them all.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
// Made on first use, so a store built during static initialisation finds it ready. A static store
// registers itself before its constructor ends, so the set and its mutex are destroyed after that
// store.
std::set<SettingsStore*>& registry() {
  static std::set<SettingsStore*> stores;
  return stores;
}

std::mutex& observerMutex() {
  static std::mutex m;
  return m;
}
SettingsStore::WriteFailureObserver& observer() {
  static SettingsStore::WriteFailureObserver o;
  return o;
}

void tellObserver(const SettingsStore& store, SettingsStore::WriteFailure failure) {
  if (failure == SettingsStore::WriteFailure::None) return;
  SettingsStore::WriteFailureObserver o;
  {
    std::lock_guard lock(observerMutex());
    o = observer();
  }
  if (o) o(store, failure);
}

// UTC, so the suffixes sort by time whatever the local zone. They are exact only to the second;
// open() adds a number when a name is taken.
std::string timestampSuffix() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

struct SettingsStore::Impl {
  std::string path;
  sqlite3* db = nullptr;
  mutable std::mutex mutex;
  std::map<std::string, Value> values;
  std::set<std::string> dirty;
  std::set<std::string> persisted;  // read from the file or written to it by a flush
  bool readOnly = false;
  bool withoutLog = false;  // read without its write-ahead log: never written back
  WriteFailure failure = WriteFailure::None;

  ~Impl() { close(); }

  // SQLite usually hands back a handle even when opening fails, so failed opens need this too. A
  // null db is also how flushLocked() knows that the store is not open.
  void close() {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  bool exec(const char* sql, std::string& error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      // SQLite allocates the message, so it is copied before sqlite3_free(), which accepts null.
      error = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      return false;
    }
    return true;
  }

  // The table must be ours: a real table with exactly key (the primary key), type, value.
  bool hasOwnSchema(std::string& error) {
    sqlite3_stmt* kind = nullptr;
    bool isTable = false;
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_master WHERE name = 'settings'", -1, &kind, nullptr) == SQLITE_OK) {
      while (sqlite3_step(kind) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(kind, 0);
        // A table and a trigger can share a name, so one row saying "table" is enough, wherever it
        // comes.
        isTable = isTable || (t && std::strcmp(reinterpret_cast<const char*>(t), "table") == 0);
      }
    }
    sqlite3_finalize(kind);
    sqlite3_stmt* info = nullptr;
    if (!isTable || sqlite3_prepare_v2(db, "PRAGMA table_info(settings)", -1, &info, nullptr) != SQLITE_OK) {
      sqlite3_finalize(info);
      error = "wrong schema: \"settings\" is not a table";
      return false;
    }
    static const char* const expected[] = {"key", "type", "value"};
    int column = 0;
    bool ok = true;
    while (sqlite3_step(info) == SQLITE_ROW) {
      const unsigned char* name = sqlite3_column_text(info, 1);
      int pk = sqlite3_column_int(info, 5);
      // table_info gives the name in column 1 and the place in the primary key in column 5,
      // counted from 1, with 0 for columns outside it. A primary key over key and type would give
      // 1 and 2 and be refused. Testing column < 3 first keeps a fourth column from indexing past
      // expected.
      ok = ok && column < 3 && name && std::strcmp(reinterpret_cast<const char*>(name), expected[column]) == 0 &&
           pk == (column == 0 ? 1 : 0);
      ++column;
    }
    sqlite3_finalize(info);
    if (!ok || column != 3) {
      error = "wrong schema: table \"settings\" is not (key TEXT PRIMARY KEY, type, value)";
      return false;
    }
    return true;
  }

  enum class Opened { Ok, Damaged, Unavailable };

  // Only a file that is not a sound settings database is damage; a disk that is full, read-only,
  // locked or failing leaves a healthy store that must not be set aside.
  static Opened classify(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? Opened::Damaged : Opened::Unavailable;
  }

  Opened fail(std::string& error, const std::string& what) {
    int rc = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
    int sysErrno = db ? sqlite3_system_errno(db) : 0;
    error = what.empty() ? (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) : what;
    noteFailure(rc, sysErrno);
    close();
    return classify(rc);
  }

  void noteFailure(int rc, int sysErrno) {
    int primary = rc & 0xff;
    failure = primary == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT ? WriteFailure::Full
                                                                                  : WriteFailure::CannotWrite;
  }

  // The pragmas and the table a writable store needs; false (and closed) when the disk refuses.
  Opened prepareWritable(std::string& error) {
    if (!exec("PRAGMA journal_mode=WAL", error) || !exec("PRAGMA synchronous=FULL", error) ||
        !exec("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
              "value TEXT NOT NULL) WITHOUT ROWID",
              error))
      return fail(error, error);
    return Opened::Ok;
  }

  Opened integrityAndRows(std::string& error) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK) return fail(error, "");
    int rc = sqlite3_step(check);
    std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return fail(error, "integrity check: " + std::string(sqlite3_errmsg(db)));
    if (verdict != "ok") {
      error = "integrity check: " + verdict;
      close();
      return Opened::Damaged;
    }
    return Opened::Ok;
  }

  Opened loadRows(std::string& error) {
    // A table of that name made by something else passes the integrity check, and then
    // every flush's upsert fails: treat it as damage now, while the file can be set aside.
    if (!hasOwnSchema(error)) {
      close();
      return Opened::Damaged;
    }
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &rows, nullptr) != SQLITE_OK)
      return fail(error, "");
    size_t skipped = 0;
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
      const unsigned char* key = sqlite3_column_text(rows, 0);
      int type = sqlite3_column_int(rows, 1);
      const unsigned char* text = sqlite3_column_text(rows, 2);
      if (!key || !text || type < 0 || type > 3) {
        ++skipped;
        continue;
      }
      Value v;
      v.type = static_cast<Type>(type);
      v.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(rows, 2)));
      // Keys, like values, may hold NUL bytes: take the stored length, not strlen.
      std::string name(reinterpret_cast<const char*>(key), static_cast<size_t>(sqlite3_column_bytes(rows, 0)));
      persisted.insert(name);
      values[std::move(name)] = std::move(v);
    }
    sqlite3_finalize(rows);
    if (rc != SQLITE_DONE) {
      values.clear();
      persisted.clear();
      return fail(error, std::string("reading rows: ") + sqlite3_errmsg(db));
    }
    if (skipped) log("settings: %zu unreadable row(s) in %s ignored", skipped, path.c_str());
    return Opened::Ok;
  }

  // Opens the file read-write, checks it and loads every row.
  Opened tryOpen(std::string& error) {
    values.clear();
    persisted.clear();
    readOnly = false;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // SQLite gives the -wal and -shm files the main file's mode, so 0600 here covers all three.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      error = std::string("cannot open: ") + std::strerror(err);
      noteFailure(SQLITE_CANTOPEN, err);
      // Something that is no file at all stands where the store belongs.
      return err == EISDIR ? Opened::Damaged : Opened::Unavailable;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(error, "");
    sqlite3_busy_timeout(db, 2000);
    if (Opened o = integrityAndRows(error); o != Opened::Ok) return o;
    if (Opened o = prepareWritable(error); o != Opened::Ok) return o;
    if (Opened o = loadRows(error); o != Opened::Ok) return o;
    failure = WriteFailure::None;
    return Opened::Ok;
  }

  // A store that cannot be written is still read: first with its write-ahead log through the
  // shared-memory file a killed session left (read-only), then with exclusive locking (which
  // keeps SQLite from a shared-memory file a full folder cannot hold), last as an immutable file.
  Opened tryOpenReadOnly(std::string& error) {
    struct Form {
      const char* uri;
      bool exclusive;
    };
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == 0 && !ec) return Opened::Unavailable;  // nothing to read
    for (const Form& f : {Form{"?mode=ro", false}, Form{"?mode=ro", true}, Form{"?immutable=1", false}}) {
      const char* form = f.uri;
      values.clear();
      persisted.clear();
      std::string uri = "file:" + uriPath(path) + form;
      int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
      if (rc != SQLITE_OK) {
        fail(error, "");
        continue;
      }
      sqlite3_busy_timeout(db, 2000);
      if (f.exclusive && !exec("PRAGMA locking_mode=EXCLUSIVE", error)) {
        close();
        continue;
      }
      Opened o = integrityAndRows(error);
      if (o == Opened::Ok) o = loadRows(error);
      if (o == Opened::Damaged) return o;
      if (o == Opened::Ok) {
        readOnly = true;
        // Immutable reads skip the write-ahead log: with one on disk, what was read may be older
        // than the file, and writing it back later would undo the log. Stay read-only then.
        std::error_code walError;
        const auto walSize = std::filesystem::file_size(path + "-wal", walError);
        withoutLog = std::string("?immutable=1") == form && !walError && walSize > 0;
        return o;
      }
    }
    return Opened::Unavailable;
  }

  static std::string uriPath(const std::string& p) {
    std::string out;
    for (char c : p) {
      if (c == '%' || c == '?' || c == '#') {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        out += buf;
      } else {
        out += c;
      }
    }
    return out;
  }

  void open() {
    std::string error;
    Opened opened = tryOpen(error);
    if (opened == Opened::Ok) return;
    if (opened == Opened::Unavailable) {
      // The file stays where it is: read it if it can be read, write when the disk lets us.
      std::string readError;
      std::error_code ec;
      const bool exists = std::filesystem::exists(path, ec);
      Opened ro = exists ? tryOpenReadOnly(readError) : Opened::Unavailable;
      if (ro == Opened::Ok) {
        log("settings: store %s cannot be written (%s); read-only, %s", path.c_str(), error.c_str(),
            withoutLog ? "without its write-ahead log, so nothing is written back this session"
                       : "changes are kept until it can");
        return;
      }
      if (ro == Opened::Unavailable) {
        log("settings: store %s cannot be %s (%s); running without persistence until it can", path.c_str(),
            exists ? "opened" : "created", error.c_str());
        return;
      }
      error = readError;  // read, it proved damaged
    }
    // Keep the damaged file (and its journal) for inspection; the game starts empty.
    std::string aside = path + ".damaged-" + timestampSuffix();
    for (int n = 1; std::filesystem::exists(aside); ++n) aside = path + ".damaged-" + timestampSuffix() + "-" + std::to_string(n);
    std::error_code ec;
    bool moved = false;
    if (std::filesystem::exists(path, ec)) {
      std::filesystem::rename(path, aside, ec);
      moved = !ec;
      for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(path + suffix, ignored)) std::filesystem::rename(path + suffix, aside + suffix, ignored);
      }
    }
    std::string retryError;
    bool reopened = moved && tryOpen(retryError) == Opened::Ok;
    log("settings: store %s is damaged (%s); %s; %s", path.c_str(), error.c_str(),
        moved ? ("kept as " + aside).c_str() : "could not be moved aside",
        reopened ? "starting with an empty store" : ("running without persistence: " + retryError).c_str());
  }

  // A store opened read-only or not at all tries the file again before each flush: the disk
  // may have room again. The values in memory stay as they are (they are newer than the file).
  bool reopenWritable() {
    if (withoutLog) {
      failure = WriteFailure::CannotWrite;
      return false;
    }
    close();
    readOnly = false;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      noteFailure(SQLITE_CANTOPEN, errno);
      return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    std::string error;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      fail(error, "");
      return false;
    }
    sqlite3_busy_timeout(db, 2000);
    if (prepareWritable(error) != Opened::Ok || !hasOwnSchema(error)) {
      close();
      return false;
    }
    // Every value this store holds goes in: a file made now has none of those read before.
    for (const auto& [key, v] : values) dirty.insert(key);
    return true;
  }

  bool flushLocked() {
    if (dirty.empty()) return true;
    if ((!db || readOnly) && !reopenWritable()) {
      log("settings: flush of %zu value(s) failed: store %s cannot be written", dirty.size(), path.c_str());
      return false;
    }
    std::string error;
    if (!exec("BEGIN IMMEDIATE", error)) {
      log("settings: flush failed: %s", error.c_str());
      return false;
    }
    sqlite3_stmt* put = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                                 "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                                 -1, &put, nullptr) == SQLITE_OK;
    for (auto it = dirty.begin(); ok && it != dirty.end(); ++it) {
      const Value& v = values.at(*it);
      ok = sqlite3_bind_text64(put, 1, it->data(), it->size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK &&
           sqlite3_bind_int(put, 2, static_cast<int>(v.type)) == SQLITE_OK &&
           sqlite3_bind_text64(put, 3, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK &&
           sqlite3_step(put) == SQLITE_DONE;
      sqlite3_reset(put);
    }
    if (!ok) error = sqlite3_errmsg(db);
    sqlite3_finalize(put);
    if (ok && !exec("COMMIT", error)) ok = false;
    if (!ok) {
      noteFailure(sqlite3_extended_errcode(db), sqlite3_system_errno(db));
      std::string ignored;
      exec("ROLLBACK", ignored);
      log("settings: flush of %zu value(s) to %s failed: %s", dirty.size(), path.c_str(), error.c_str());
      return false;
    }
    persisted.insert(dirty.begin(), dirty.end());
    dirty.clear();
    failure = WriteFailure::None;
    return true;
  }

  void set(const std::string& key, Type type, std::string text) {
    assertGameThread();
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    // Setting an equal value again causes no disk write. The type counts as well: Int 1 over
    // String "1" has the same text but is saved.
    if (it != values.end() && it->second.type == type && it->second.text == text) return;
    values[key] = Value{type, std::move(text)};
    dirty.insert(key);
  }

  bool find(const std::string& key, Value& out) const {
    assertGameThread();
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
};

// The first call fixes the location, so setWritablePath() affects this store only when it runs
// earlier.
SettingsStore& SettingsStore::shared() {
  static SettingsStore store(FileUtils::shared().getWritablePath() + "settings.sqlite");
  return store;
}

SettingsStore::SettingsStore(std::string path) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(path);
  impl_->open();
  std::lock_guard lock(registryMutex());
  registry().insert(this);
}

void SettingsStore::setWriteFailureObserver(WriteFailureObserver o) {
  std::lock_guard lock(observerMutex());
  observer() = std::move(o);
}

// Leaving the registry first waits for a running flushAll() and hides the store from later ones.
// The last flush calls flushLocked() directly, without flush()'s thread assertion. The lock ends
// with this body, before impl_ and its mutex are destroyed.
SettingsStore::~SettingsStore() {
  {
    std::lock_guard lock(registryMutex());
    registry().erase(this);
  }
  std::lock_guard lock(impl_->mutex);
  impl_->flushLocked();
}

bool SettingsStore::flushAll() {
  std::lock_guard lock(registryMutex());
  bool ok = true;
  // flush() stands before && so that one failed store does not keep the others from being saved.
  // Locks are taken registry first, then store; the reverse order could deadlock.
  for (SettingsStore* store : registry()) ok = store->flush() && ok;
  return ok;
}

// Reads with another type than the stored one convert only when nothing is lost; see README.
bool SettingsStore::getBool(const std::string& key, bool defaultValue) const {
  Value v;
  if (!impl_->find(key, v)) return defaultValue;
  switch (v.type) {
    case Type::Bool:
      return v.text == "true";
    case Type::Int:
    case Type::Float:
    case Type::String:
      // The text decides: Int 1 and Float 1.0, both stored as "1", give true, while Int 2 or
      // String "yes" gives the default.
      if (v.text == "true" || v.text == "1") return true;
      if (v.text == "false" || v.text == "0") return false;
      return defaultValue;
  }
  return defaultValue;
}

int32_t SettingsStore::getInt(const std::string& key, int32_t defaultValue) const {
  Value v;
  if (!impl_->find(key, v)) return defaultValue;
  int32_t i = 0;
  float f = 0;
  switch (v.type) {
    case Type::Bool:
      return v.text == "true" ? 1 : 0;
    case Type::Int:
    case Type::String:
      return parseInt(v.text, i) ? i : defaultValue;
    case Type::Float:
      // 3.0 gives 3, while 3.5 and NaN fail the trunc() test. Infinity passes that one but not the
      // range, which must hold because casting a float outside it is undefined. The upper bound is
      // exclusive since 2147483647 has no exact float.
      if (parseFloat(v.text, f) && std::trunc(f) == f && f >= -2147483648.0f && f < 2147483648.0f)
        return static_cast<int32_t>(f);
      return defaultValue;
  }
  return defaultValue;
}

float SettingsStore::getFloat(const std::string& key, float defaultValue) const {
  Value v;
  if (!impl_->find(key, v)) return defaultValue;
  int32_t i = 0;
  float f = 0;
  switch (v.type) {
    case Type::Bool:
      return v.text == "true" ? 1.0f : 0.0f;
    // For example 16777217 becomes 16777216 as a float, so the comparison fails and the default is
    // returned; 16777218 converts.
    case Type::Int:
      // Only integers a float holds exactly (every |v| <= 2^24 and some beyond).
      if (parseInt(v.text, i) && static_cast<double>(static_cast<float>(i)) == static_cast<double>(i))
        return static_cast<float>(i);
      return defaultValue;
    case Type::Float:
    case Type::String:
      return parseFloat(v.text, f) ? f : defaultValue;
  }
  return defaultValue;
}

// Works for each type, as the stored text is returned as it is: Float 0.5 gives "0.5", Bool gives
// "true" or "false".
std::string SettingsStore::getString(const std::string& key, const std::string& defaultValue) const {
  Value v;
  if (!impl_->find(key, v)) return defaultValue;
  return v.text;
}

void SettingsStore::setBool(const std::string& key, bool value) { impl_->set(key, Type::Bool, value ? "true" : "false"); }
void SettingsStore::setInt(const std::string& key, int32_t value) { impl_->set(key, Type::Int, std::to_string(value)); }
void SettingsStore::setFloat(const std::string& key, float value) { impl_->set(key, Type::Float, floatText(value)); }
void SettingsStore::setString(const std::string& key, const std::string& value) { impl_->set(key, Type::String, value); }

bool SettingsStore::has(const std::string& key) const {
  assertGameThread();
  std::lock_guard lock(impl_->mutex);
  return impl_->values.count(key) != 0;
}

bool SettingsStore::flush() {
  assertGameThread();
  WriteFailure failure;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->flushLocked()) return true;
    failure = impl_->failure;
  }
  tellObserver(*this, failure);
  return false;
}

// Unlike flush(), this and entries() do not assert the game thread; the mutex alone guards them.
bool SettingsStore::hasPendingChanges() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->dirty.empty();
}

// Returns copies in key order, unsaved changes included, so later setters do not affect the list.
std::vector<SettingsStore::Entry> SettingsStore::entries() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Entry> out;
  out.reserve(impl_->values.size());
  for (const auto& [key, v] : impl_->values) out.push_back(Entry{key, v.type, v.text});
  return out;
}

// Needs no lock: the path is set in the constructor and not changed afterwards. The reference
// lasts as long as the store.
const std::string& SettingsStore::path() const { return impl_->path; }

SettingsStore::WriteFailure SettingsStore::writeFailure() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->failure;
}

bool SettingsStore::isPersisted(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->persisted.count(key) != 0 && impl_->dirty.count(key) == 0;
}

bool SettingsStore::isWritable() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->db && !impl_->readOnly;
}

}  // namespace engine
