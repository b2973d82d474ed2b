#pragma once
// The persistent key-value settings: bool, int32, float and string values, each read
// with a default. Setters change memory only; flush() makes every pending value durable.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SettingsStore {
 public:
  enum class Type { Bool, Int, Float, String };
  // Why the store could not write: a full disk, or a folder or file it may not write.
  enum class WriteFailure { None, Full, CannotWrite };
  struct Entry {
    std::string key;
    Type type;
    std::string value;  // the value as text ("true"/"false", decimal, or the string)
  };

  // The process-wide store in the writable directory ("settings.sqlite").
  static SettingsStore& shared();

  // Opens (or creates) a store at an explicit path; tests use this.
  explicit SettingsStore(std::string path);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool getBool(const std::string& key, bool defaultValue = false) const;
  int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
  float getFloat(const std::string& key, float defaultValue = 0.0f) const;
  std::string getString(const std::string& key, const std::string& defaultValue = "") const;

  void setBool(const std::string& key, bool value);
  void setInt(const std::string& key, int32_t value);
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, const std::string& value);

  bool has(const std::string& key) const;
  // Writes every pending value in one transaction; true when they are durable.
  bool flush();
  bool hasPendingChanges() const;
  std::vector<Entry> entries() const;  // sorted by key
  const std::string& path() const;
  // The last open or flush that could not write, None once one succeeded.
  WriteFailure writeFailure() const;
  // The key's value as held is the file's too (read from it, or written by a flush since).
  bool isPersisted(const std::string& key) const;
  // Open read-write now (false: read-only or in memory; each flush tries the file again).
  bool isWritable() const;

  // Hears every flush that could not write (on the flushing thread, outside the store's lock;
  // a store opened read-only or in memory says so at its first flush of a change): the game
  // tells the player. Empty: nobody hears.
  using WriteFailureObserver = std::function<void(const SettingsStore&, WriteFailure)>;
  static void setWriteFailureObserver(WriteFailureObserver observer);

  // Flushes every open store. The application calls this when it goes to the background;
  // the shared store also flushes when the process ends normally. True when all succeeded.
  static bool flushAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
