#pragma once
// Files: search paths in order, reading text and bytes, the writable directory,
// existence tests and directories.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
 public:
  static FileUtils& shared();

  // $MZO_HOME when set, else $XDG_DATA_HOME/mzo, else ~/.local/share/mzo; always ends in '/'
  // and exists after the first call. setWritablePath overrides it (tests use a temp dir).
  std::string getWritablePath();
  void setWritablePath(const std::string& path);

  void setSearchPaths(const std::vector<std::string>& paths);
  void addSearchPath(const std::string& path, bool front = false);
  const std::vector<std::string>& getSearchPaths() const;
  // Relative search paths are taken under this root (default: the working directory); the
  // root itself is searched after every search path.
  void setResourceRoot(const std::string& path);
  const std::string& getResourceRoot() const;
  // The first existing match of a relative name along the search paths ("" when none);
  // absolute names are returned as they are when they exist.
  std::string fullPathForFilename(const std::string& name) const;

  bool isFileExist(const std::string& path) const;
  bool isDirectoryExist(const std::string& path) const;
  bool createDirectory(const std::string& path) const;
  std::optional<std::string> getStringFromFile(const std::string& name) const;
  std::optional<std::vector<uint8_t>> getDataFromFile(const std::string& name) const;
  // Atomic and durable (atomic_file.h): readers see the old contents or the new.
  bool writeStringToFile(const std::string& data, const std::string& path) const;

  // A name that came from outside (download identifier, cache key, manifest entry) is safe
  // to join under a folder only when it is a plain relative name: not empty, not absolute,
  // no ".." component and, when allowSubfolders is false, no separator. Refusals are logged.
  static bool isSafeName(const std::string& name, bool allowSubfolders = false);

 private:
  FileUtils() = default;
  std::vector<std::string> searchPaths_;
  std::string writablePath_;
  std::string resourceRoot_;
  mutable std::mutex mutex_;
};

}  // namespace engine
