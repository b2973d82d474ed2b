#include "platform/storage/settings_store.h"

#include "platform/storage/file_utils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using engine::SettingsStore;
using mzo::testing::LogCapture;
using mzo::testing::TempDir;

namespace {

// Gives the nine permission bits, or -1 when stat fails, so a missing file can never pass for one
// of the expected modes.
int fileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Finds whatever the store moved aside by the ".damaged-" in its name. Directories count too,
// which the case with a directory in place of the file relies on. The order of the result is
// unspecified, so callers first check that there is exactly one.
std::vector<std::string> damagedCopies(const TempDir& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

std::string numbered(const char* prefix, long n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

}  // namespace

TEST(SettingsStore, ValuesSurviveReopenOnlyAfterFlush) {
  TempDir dir;
  const std::string path = dir.file("settings.sqlite");
  {
    SettingsStore store(path);
    store.setBool("sound_on", false);
    store.setInt("gameid", 7);
    store.setFloat("plpx", -1234.5f);
    // The largest 64-bit signed number, kept as text because getInt deals in 32 bits.
    store.setString("chips", "9223372036854775807");
    store.setString("empty", "");
    EXPECT_TRUE(store.hasPendingChanges());
    // Memory holds the new values before any flush.
    EXPECT_EQ(store.getInt("gameid", 0), 7);

    // A second store on the same path sees only what is on disk. It is opened before the flush, so
    // it shows that the value 7 read above came from memory alone.
    SettingsStore other(path);
    EXPECT_FALSE(other.has("gameid")) << "a setter must not write to disk";

    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.hasPendingChanges());
  }
  SettingsStore reopened(path);
  EXPECT_FALSE(reopened.getBool("sound_on", true));
  EXPECT_EQ(reopened.getInt("gameid", 0), 7);
  EXPECT_EQ(reopened.getFloat("plpx", 0.0f), -1234.5f);
  EXPECT_EQ(reopened.getString("chips", "x"), "9223372036854775807");
  // An empty string is a stored value and not an absent one: has finds it, and getString returns
  // "" where a missing key gives the caller's default.
  EXPECT_TRUE(reopened.has("empty"));
  EXPECT_EQ(reopened.getString("empty", "x"), "");
  EXPECT_EQ(reopened.getInt("missing", -1), -1);
  EXPECT_EQ(reopened.getString("missing", "dflt"), "dflt");

  auto entries = reopened.entries();
  ASSERT_EQ(entries.size(), 5u);
  // The entries come back ordered by key and not in the order they were set: chips, empty, gameid,
  // plpx, sound_on.
  EXPECT_EQ(entries.front().key, "chips");
  EXPECT_EQ(entries.back().key, "sound_on");
  EXPECT_EQ(entries.back().type, SettingsStore::Type::Bool);
}

TEST(SettingsStore, ExtremeValuesRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("s.sqlite");
  // A value without an exact binary form, the largest finite float, the smallest normal one, a
  // subnormal and negative zero: the values a careless text form would round, flush to zero or
  // strip of their sign.
  const float floats[] = {0.1f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, -0.0f};
  {
    SettingsStore store(path);
    store.setInt("min", INT32_MIN);
    store.setInt("max", INT32_MAX);
    for (size_t i = 0; i < std::size(floats); ++i) store.setFloat(numbered("f", static_cast<long>(i)), floats[i]);
    store.setString("utf8", "caf\xc3\xa9 \xf0\x9f\x8e\xb0");
    store.setString("nul", std::string("a\0b", 3));
    // The key holds a quote and a whole SQL statement. It comes back intact only if it is treated
    // as data and never as part of a command.
    store.setString("quote'; DROP TABLE settings; --", "x");
    ASSERT_TRUE(store.flush());
  }
  SettingsStore store(path);
  EXPECT_EQ(store.getInt("min"), INT32_MIN);
  EXPECT_EQ(store.getInt("max"), INT32_MAX);
  for (size_t i = 0; i < std::size(floats); ++i) {
    float got = store.getFloat(numbered("f", static_cast<long>(i)), 99.0f);
    // Compares the bytes because -0.0f == 0.0f is true, so an ordinary comparison would miss a
    // lost sign.
    EXPECT_EQ(std::memcmp(&got, &floats[i], sizeof got), 0) << i;
  }
  EXPECT_EQ(store.getString("utf8"), "caf\xc3\xa9 \xf0\x9f\x8e\xb0");
  EXPECT_EQ(store.getString("nul"), std::string("a\0b", 3));
  EXPECT_EQ(store.getString("quote'; DROP TABLE settings; --"), "x");
}

TEST(SettingsStore, KeysWithNulAndVeryLongValuesRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("s.sqlite");
  // The explicit length keeps the part after the NUL. Cut at the NUL, this key would be "a" and
  // collide with the plain key set below, leaving three entries where four are expected.
  const std::string nulKey("a\0b", 3);
  const std::string longValue(8 * 1024 * 1024 + 7, 'L');
  const std::string longKey(100000, 'k');
  {
    SettingsStore s(path);
    s.setString("a", "plain");
    s.setString(nulKey, "with nul");
    s.setString("long", longValue);
    s.setInt(longKey, 42);
    ASSERT_TRUE(s.flush());
  }
  SettingsStore s(path);
  EXPECT_EQ(s.entries().size(), 4u);
  EXPECT_EQ(s.getString("a"), "plain");
  EXPECT_EQ(s.getString(nulKey), "with nul");
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 8 MiB each.
  EXPECT_TRUE(s.getString("long") == longValue);
  EXPECT_EQ(s.getInt(longKey, 0), 42);
}

// What a read of another type than the stored one gives: the value when it converts
// without loss, the caller's default otherwise. Text reads give the stored text form.
TEST(SettingsStore, ReadWithAnotherTypeConvertsOnlyWithoutLoss) {
  TempDir dir;
  SettingsStore s(dir.file("s.sqlite"));
  s.setBool("b_true", true);
  s.setBool("b_false", false);
  s.setInt("i_one", 1);
  s.setInt("i_zero", 0);
  s.setInt("i_42", 42);
  s.setInt("i_big", 16777217);  // 2^24 + 1: not exact in a float
  s.setFloat("f_int", 250.0f);
  s.setFloat("f_frac", 2.5f);
  s.setFloat("f_huge", 1e10f);
  s.setFloat("f_one", 1.0f);
  s.setString("s_int", "-17");
  s.setString("s_float", "0.25");
  s.setString("s_true", "true");
  s.setString("s_junk", "12abc");
  s.setString("s_space", " 12");
  s.setString("s_empty", "");
  // Above the int32 maximum of 2147483647, so getInt must fall back to its default, while 3e9 is
  // exact in a float and getFloat returns it.
  s.setString("s_overflow", "3000000000");

  // One stored value and what each getter makes of it. Where a value does not convert, asInt holds
  // D and asFloat holds F, the defaults passed to the getters.
  struct Case {
    const char* key;
    bool asBool;  // read with default false and with default true must agree unless defaulted
    int asBoolDefaulted;
    int32_t asInt;
    float asFloat;
    const char* asString;
  };
  // asBoolDefaulted: 1 when getBool falls back to the default
  const int D = -999;      // int default
  // D and F differ from every converted value in the table, so reading one of them back can only
  // mean that the getter fell back.
  const float F = -9.5f;   // float default
  // Only 0, 1 and their text or float equivalents count as bool, so 42 falls back. 16777217 would
  // round to 16777216 in a float and is refused there, 2.5 has no whole value, and 1e10 does not
  // fit an int32. Text must be a number from end to end: "12abc" and " 12" both fail.
  const Case cases[] = {
      {"b_true", true, 0, 1, 1.0f, "true"},
      {"b_false", false, 0, 0, 0.0f, "false"},
      {"i_one", true, 0, 1, 1.0f, "1"},
      {"i_zero", false, 0, 0, 0.0f, "0"},
      {"i_42", false, 1, 42, 42.0f, "42"},
      {"i_big", false, 1, 16777217, F, "16777217"},
      {"f_int", false, 1, 250, 250.0f, "250"},
      {"f_frac", false, 1, D, 2.5f, "2.5"},
      {"f_huge", false, 1, D, 1e10f, "1e+10"},
      {"f_one", true, 0, 1, 1.0f, "1"},
      {"s_int", false, 1, -17, -17.0f, "-17"},
      {"s_float", false, 1, D, 0.25f, "0.25"},
      {"s_true", true, 0, D, F, "true"},
      {"s_junk", false, 1, D, F, "12abc"},
      {"s_space", false, 1, D, F, " 12"},
      {"s_empty", false, 1, D, F, ""},
      {"s_overflow", false, 1, D, 3e9f, "3000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A failed conversion shows by the result following the default, so both defaults are tried.
    if (c.asBoolDefaulted) {
      EXPECT_FALSE(s.getBool(c.key, false));
      EXPECT_TRUE(s.getBool(c.key, true));
    } else {
      // The default is the opposite of the expected value, so a silent fallback fails the check.
      EXPECT_EQ(s.getBool(c.key, !c.asBool), c.asBool);
    }
    EXPECT_EQ(s.getInt(c.key, D), c.asInt);
    EXPECT_EQ(s.getFloat(c.key, F), c.asFloat);
    EXPECT_EQ(s.getString(c.key, "dflt"), c.asString);
  }
}

TEST(SettingsStore, LaterSetOfAnotherTypeReplacesTheValue) {
  TempDir dir;
  const std::string path = dir.file("s.sqlite");
  {
    SettingsStore s(path);
    s.setString("k", "text");
    ASSERT_TRUE(s.flush());
    s.setInt("k", 5);
    ASSERT_TRUE(s.flush());
  }
  SettingsStore s(path);
  // The key alone identifies a row. Setting it with a new type replaces both value and type, where
  // a key made of name and type would leave two entries.
  ASSERT_EQ(s.entries().size(), 1u);
  EXPECT_EQ(s.entries()[0].type, SettingsStore::Type::Int);
  EXPECT_EQ(s.getInt("k", 0), 5);
}

TEST(SettingsStore, FileIsPrivateWalAndChecked) {
  TempDir dir;
  const std::string path = dir.file("s.sqlite");
  ::umask(022);
  SettingsStore s(path);
  s.setInt("a", 1);
  ASSERT_TRUE(s.flush());
  // The umask of 022 would allow others to read new files, so 0600 has to come from the store. The
  // store stays open during these checks because SQLite normally removes the -wal and -shm files
  // when the last connection closes.
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_EQ(fileMode(path + "-wal"), 0600);
  EXPECT_EQ(fileMode(path + "-shm"), 0600);

  sqlite3* db = nullptr;
  // Asks through a separate plain SQLite connection, which shows that WAL mode is recorded in the
  // file and is not just a setting of the store's own connection.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(SettingsStore, ExistingLooseFileModeIsTightened) {
  TempDir dir;
  const std::string path = dir.file("s.sqlite");
  { SettingsStore s(path); }
  ::chmod(path.c_str(), 0644);
  // The first store created the file and is already closed, so the tightening has to happen on
  // opening and not only on creation.
  SettingsStore s(path);
  EXPECT_EQ(fileMode(path), 0600);
}

TEST(SettingsStore, DamagedFileIsKeptAsideAndTheGameStartsEmpty) {
  // One way to spoil the file. The apply function gets the path after every connection to it has
  // been closed.
  struct Damage {
    const char* name;
    std::function<void(const std::string&)> apply;
    bool keepsBytes = true;  // the kept copy still holds the file's bytes
  };
  std::vector<Damage> damages = {
      {"not a database",
       [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(8192, 'Z'); }},
      {"torn pages",
       [](const std::string& p) {
         // Keep the header so SQLite recognises the file, overwrite the pages after it.
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         // The first 4096 bytes, with the database header in them, stay intact; the next 12288 are
         // overwritten. The file still looks like a database, so a check of the header alone would
         // accept it.
         f.seekp(4096);
         f << std::string(4096 * 3, '\x5a');
       }},
      {"truncated", [](const std::string& p) { std::filesystem::resize_file(p, 4096 + 1000); }, false},
      {"a directory",
       [](const std::string& p) {
         // The file has to go first, since create_directory cannot replace a regular file.
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
         std::ofstream(p + "/inside") << "kept";
       },
       false},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    const std::string path = dir.file("s.sqlite");
    {
      SettingsStore s(path);
      // The values alone take 300 * 40 = 12000 bytes, so the table spreads over several pages and
      // there is data behind the first 4096 bytes to damage.
      for (int i = 0; i < 300; ++i) s.setString("key" + std::to_string(i), std::string(40, 'v'));
      ASSERT_TRUE(s.flush());
    }
    // Fold the WAL into the main file so the damage hits the data.
    {
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      // Leaving WAL mode also removes the -wal file, so SQLite has no log from which it could
      // restore the pages about to be damaged.
      sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    std::uintmax_t originalSize = std::filesystem::file_size(path);
    damage.apply(path);

    LogCapture logs;
    SettingsStore s(path);
    EXPECT_TRUE(s.entries().empty());
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("damaged"), std::string::npos) << lines[0];
    auto copies = damagedCopies(dir);
    ASSERT_EQ(copies.size(), 1u);
    // The first case shrinks or grows the file to 8192 bytes, hence the smaller of that and the
    // original size. The truncated file is only 5096 bytes and a directory has no useful size, so
    // for those two only existence is checked.
    if (damage.keepsBytes)
      EXPECT_GE(std::filesystem::file_size(copies[0]), std::min<std::uintmax_t>(originalSize, 8192));
    else
      EXPECT_TRUE(std::filesystem::exists(copies[0]));
    EXPECT_NE(lines[0].find(copies[0]), std::string::npos);

    // The fresh store works and persists.
    s.setInt("after", 3);
    ASSERT_TRUE(s.flush());
    // Opened while s is still alive, so the value is read from disk and owes nothing to the
    // destructor of s.
    SettingsStore again(path);
    EXPECT_EQ(again.getInt("after", 0), 3);
  }
}

// Tables named "settings" that are not ours pass the integrity check; each is damage.
TEST(SettingsStore, SettingsTableOfAnotherSchemaIsKeptAsideAndTheGameStartsEmpty) {
  // Each schema is valid SQLite and comes close to the expected table: the right columns without
  // the key constraint, a key under another column name, and a view whose columns all match but
  // which is no table.
  const std::pair<const char*, const char*> schemas[] = {
      {"no primary key", "CREATE TABLE settings(key TEXT, type INTEGER, value TEXT);"
                         "INSERT INTO settings VALUES('coins', 1, '500');"},
      {"other columns", "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT);"},
      {"a view", "CREATE TABLE t(key TEXT PRIMARY KEY, type INTEGER, value TEXT);"
                 "CREATE VIEW settings AS SELECT * FROM t;"},
  };
  for (const auto& [name, sql] : schemas) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string path = dir.file("s.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::uintmax_t originalSize = std::filesystem::file_size(path);

    LogCapture logs;
    SettingsStore s(path);
    EXPECT_TRUE(s.entries().empty());
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("wrong schema"), std::string::npos) << lines[0];
    auto copies = damagedCopies(dir);
    ASSERT_EQ(copies.size(), 1u);
    // The database is healthy here, so the copy must have exactly the original size; a rewritten
    // or partial copy would show.
    EXPECT_EQ(std::filesystem::file_size(copies[0]), originalSize);

    s.setInt("after", 3);
    ASSERT_TRUE(s.flush());
    SettingsStore again(path);
    EXPECT_EQ(again.getInt("after", 0), 3);
  }
}

// Root reads any file, so the unreadable case runs as an unprivileged child there.
TEST(SettingsStore, AnUnreadableFileIsLeftInPlaceAndNothingOverwritesIt) {
  TempDir dir;
  const std::string path = dir.file("s.sqlite");
  {
    SettingsStore s(path);
    s.setInt("before", 1);
    ASSERT_TRUE(s.flush());
  }
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const bool root = ::geteuid() == 0;
  const uid_t nobody = 65534;
  if (root) {
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(10);
    int damagedLines = 0, lines = 0;
    engine::setLogSink([&](const std::string& line) {
      ++lines;
      if (line.find("damaged") != std::string::npos) ++damagedLines;
    });
    SettingsStore s(path);
    if (!s.entries().empty()) ::_exit(11);
    if (lines != 1 || damagedLines != 0) ::_exit(12);
    if (s.writeFailure() != SettingsStore::WriteFailure::CannotWrite) ::_exit(14);
    s.setInt("after", 2);
    ::_exit(s.flush() ? 13 : 0);  // refused: the player's file is not replaced
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(damagedCopies(dir).empty()) << "permissions are no damage";
  EXPECT_EQ(fileMode(path), 0) << "the file is left as it was";
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(SettingsStore(path).getInt("before", 0), 1);
}

TEST(SettingsStore, DestructionAndFlushAllWritePendingValues) {
  TempDir dir;
  const std::string a = dir.file("a.sqlite"), b = dir.file("b.sqlite");
  {
    SettingsStore sa(a);
    SettingsStore sb(b);
    sa.setInt("x", 1);
    sb.setInt("y", 2);
    // The call names no store, yet both live ones must be written by it.
    EXPECT_TRUE(SettingsStore::flushAll());  // what going to the background does
    EXPECT_FALSE(sa.hasPendingChanges());
    EXPECT_FALSE(sb.hasPendingChanges());
    EXPECT_EQ(SettingsStore(b).getInt("y", 0), 2);
    sa.setInt("x", 10);  // left pending: written when the store goes away
  }
  EXPECT_EQ(SettingsStore(a).getInt("x", 0), 10);
}

TEST(SettingsStore, SharedStoreWritesPendingValuesAtNormalExit) {
  TempDir dir;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    engine::setLogSink([](const std::string&) {});
    // Set before the shared store is first used in this child, so that its file lands in the
    // temporary directory, where the parent looks for it.
    engine::FileUtils::shared().setWritablePath(dir.str());
    SettingsStore::shared().setString("isbg", "set before exit");
    // std::exit runs exit handlers and static destructors, which _exit would skip. It does not
    // destroy locals, so the child's TempDir leaves the directory in place for the parent.
    std::exit(0);  // no flush: the process end must write it
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  SettingsStore reopened(dir.file("settings.sqlite"));
  EXPECT_EQ(reopened.getString("isbg"), "set before exit");
}

TEST(SettingsStore, UnwritableLocationKeepsValuesInMemoryAndReportsFailedFlush) {
  // A path under a regular file cannot be created, even by root.
  TempDir dir;
  std::ofstream(dir.file("file")) << "x";
  LogCapture logs;
  SettingsStore s(dir.file("file") + "/s.sqlite");
  s.setInt("k", 4);
  EXPECT_EQ(s.getInt("k", 0), 4);
  EXPECT_FALSE(s.flush());
  // A failed flush must not mark the values as written, or the loss would go unnoticed.
  EXPECT_TRUE(s.hasPendingChanges());
  EXPECT_FALSE(logs.lines().empty());
}

// The child sets and flushes in a loop and reports every flush that returned; the parent
// kills it at random moments. Every reported value must be there and the file must open
// cleanly after each kill.
TEST(SettingsStore, SurvivesSigkillAtRandomMoments) {
  TempDir dir;
  const std::string path = dir.file("crash.sqlite");
  // A fixed seed repeats the same delays in each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 rng(12345);
  int64_t lastConfirmed = 0;
  const int kKills = 200;
  for (int round = 0; round < kKills; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      engine::setLogSink([](const std::string&) {});
      SettingsStore s(path);
      // Counting resumes from the stored value, so the counter grows across all rounds and a lost
      // flush shows as a step back.
      int32_t n = s.getInt("counter", 0);
      for (;;) {
        ++n;
        // All five values derive from n, so the parent can check a whole flush from the counter
        // alone. For n = 130 they are 130, "value-130", 65, false, and 130 characters under "k2".
        s.setInt("counter", n);
        s.setString("text", numbered("value-", n));
        s.setFloat("half", static_cast<float>(n) / 2.0f);
        s.setBool("odd", n % 2 == 1);
        s.setString(numbered("k", n % 64), std::string(static_cast<size_t>(n % 500), 'x'));
        if (!s.flush()) ::_exit(3);
        // Reported only after flush has returned. A write this small to a pipe is atomic, so the
        // parent never reads half a number.
        if (::write(fds[1], &n, sizeof n) != sizeof n) ::_exit(4);
      }
    }
    ::close(fds[1]);
    // Every other round first waits for one confirmed flush, so that a slow machine (or a
    // sanitizer build) still kills the child in the middle of its work, not only at start-up.
    if (round % 2 == 0) {
      int32_t first = 0;
      // This report is now gone from the pipe, so it has to be kept here; the child may be killed
      // before it sends another.
      if (::read(fds[0], &first, sizeof first) == sizeof first) lastConfirmed = first;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 12000)(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failed flush or pipe write makes the child exit with 3 or 4, which is not a signal and is
    // caught here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own, status " << status;
    // The child is dead and the parent has closed its own write end, so the loop below empties the
    // pipe and then meets end of file instead of blocking.
    int32_t n = 0;
    while (::read(fds[0], &n, sizeof n) == sizeof n) lastConfirmed = n;
    ::close(fds[0]);

    LogCapture logs;
    SettingsStore s(path);
    ASSERT_TRUE(logs.lines().empty()) << "round " << round << ": " << logs.lines()[0];
    int32_t stored = s.getInt("counter", 0);
    // A flush that finished without being reported yet may be there as well.
    ASSERT_GE(stored, lastConfirmed) << "round " << round;
    // The child reports each flush before starting the next, so at most one can be unreported.
    // Killed between flushing 41 and reporting it, the child leaves 40 confirmed and 41 stored.
    ASSERT_LE(stored, lastConfirmed + 1) << "round " << round;
    // One transaction per flush: the values of one flush appear together.
    ASSERT_EQ(s.getString("text"), stored ? numbered("value-", stored) : "");
    // With stored at 0 no flush has ever finished, so the other keys must be missing too and give
    // their defaults.
    ASSERT_EQ(s.getFloat("half", -1.0f), stored ? static_cast<float>(stored) / 2.0f : -1.0f);
    if (stored) {
      ASSERT_EQ(s.getBool("odd", false), stored % 2 == 1);
      ASSERT_EQ(s.getString(numbered("k", stored % 64)).size(), static_cast<size_t>(stored % 500));
    }
    // Takes over an unreported flush as the new baseline. Otherwise 40 confirmed and 41 stored
    // could become 42 stored in the next round, two past the old figure, and fail the upper bound
    // wrongly.
    lastConfirmed = stored;
  }
  // The 100 even rounds each wait for a report, so more than 50 is a modest demand that still
  // catches a child that never got to work.
  EXPECT_GT(lastConfirmed, kKills / 4) << "the child should have flushed many times";
  EXPECT_TRUE(damagedCopies(dir).empty());
}
