#include "platform/storage/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/storage/atomic_file.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// An empty path stays empty: as "/" it would turn a relative lookup into one from the file
// system's root.
std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string defaultWritablePath() {
  // A variable that is set but empty counts as unset, and the next one is tried.
  if (const char* home = std::getenv("MZO_HOME"); home && *home) return withSlash(home);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return withSlash(xdg) + "mzo/";
  if (const char* home = std::getenv("HOME"); home && *home) return withSlash(home) + ".local/share/mzo/";
  return withSlash(fs::temp_directory_path().string()) + "mzo/";
}

// Regular files only: a folder opens as a stream too, and its "size" (LLONG_MAX on ext4) would
// be allocated as is.
template <typename Container>
std::optional<Container> readWhole(const std::string& path) {
  // Non-blocking: a FIFO under the name must not hold the game thread at open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    log("files: %s is not a regular file; not read", path.c_str());
    return std::nullopt;
  }
  Container data(static_cast<size_t>(info.st_size), 0);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd, reinterpret_cast<char*>(data.data()) + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank while it was read gives what it had.
  data.resize(done);
  return data;
}

}  // namespace

FileUtils& FileUtils::shared() {
  static FileUtils instance;
  return instance;
}

std::string FileUtils::getWritablePath() {
  std::lock_guard lock(mutex_);
  if (writablePath_.empty()) writablePath_ = defaultWritablePath();
  std::error_code ec;
  // Tested on each call, so a folder removed while the program runs is made again. A failure is
  // only logged; the path is returned either way.
  if (!fs::is_directory(writablePath_, ec)) {
    fs::create_directories(writablePath_, ec);
    if (ec) log("files: cannot create the writable directory %s: %s", writablePath_.c_str(), ec.message().c_str());
  }
  return writablePath_;
}

void FileUtils::setWritablePath(const std::string& path) {
  std::lock_guard lock(mutex_);
  writablePath_ = withSlash(path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  searchPaths_.clear();
  for (const auto& p : paths) searchPaths_.push_back(withSlash(p));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
  std::lock_guard lock(mutex_);
  std::string entry = withSlash(path);
  // Compared with the slash added, so "mods" and "mods/" are one entry. An entry already listed
  // keeps its place, even when front is set.
  for (const auto& p : searchPaths_)
    if (p == entry) return;
  if (front)
    searchPaths_.insert(searchPaths_.begin(), entry);
  else
    searchPaths_.push_back(entry);
}

const std::vector<std::string>& FileUtils::getSearchPaths() const { return searchPaths_; }

void FileUtils::setResourceRoot(const std::string& path) {
  std::lock_guard lock(mutex_);
  resourceRoot_ = withSlash(path);
}

const std::string& FileUtils::getResourceRoot() const { return resourceRoot_; }

std::string FileUtils::fullPathForFilename(const std::string& name) const {
  if (name.empty()) return "";
  std::error_code ec;
  if (name.front() == '/') return fs::is_regular_file(name, ec) || fs::is_directory(name, ec) ? name : "";
  std::vector<std::string> candidates;
  {
    // The folders are copied under the lock and tested after it, so that slow disk access does not
    // hold up other threads. With root "res/" and search paths "mods/" and "/opt/x/", the
    // candidates are "res/mods/", "/opt/x/" and "res/", in that order.
    std::lock_guard lock(mutex_);
    for (const auto& p : searchPaths_) candidates.push_back(p.front() == '/' ? p : resourceRoot_ + p);
    candidates.push_back(resourceRoot_);
  }
  for (const auto& dir : candidates) {
    std::string full = dir + name;
    // Folders match as well as files, because isDirectoryExist() relies on this lookup too.
    if (fs::exists(full, ec)) return full;
  }
  return "";
}

bool FileUtils::isFileExist(const std::string& path) const {
  std::error_code ec;
  if (!path.empty() && path.front() == '/') return fs::is_regular_file(path, ec);
  std::string full = fullPathForFilename(path);
  return !full.empty() && fs::is_regular_file(full, ec);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
  std::error_code ec;
  if (!path.empty() && path.front() == '/') return fs::is_directory(path, ec);
  std::string full = fullPathForFilename(path);
  return !full.empty() && fs::is_directory(full, ec);
}

bool FileUtils::createDirectory(const std::string& path) const {
  if (path.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  fs::create_directories(path, ec);
  // The return value of create_directories() only says whether a folder was newly made, so failure
  // is read from the error code.
  if (ec) {
    log("files: cannot create directory %s: %s", path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& name) const {
  std::string full = fullPathForFilename(name);
  if (full.empty()) return std::nullopt;
  return readWhole<std::string>(full);
}

std::optional<std::vector<uint8_t>> FileUtils::getDataFromFile(const std::string& name) const {
  std::string full = fullPathForFilename(name);
  if (full.empty()) return std::nullopt;
  return readWhole<std::vector<uint8_t>>(full);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& path) const {
  std::string error;
  if (writeFileAtomically(path, data.data(), data.size(), error)) return true;
  log("files: cannot write %s: %s", path.c_str(), error.c_str());
  return false;
}

// The first rule that fails gives the logged reason. "a/b" passes only with allowSubfolders;
// "a/../b" and "a//b" are refused even then.
bool FileUtils::isSafeName(const std::string& name, bool allowSubfolders) {
  const char* reason = nullptr;
  if (name.empty()) {
    reason = "empty";
  } else if (name.front() == '/') {
    reason = "absolute";
  } else if (name.find('\0') != std::string::npos) {
    reason = "contains a NUL byte";
  } else if (name.find('\\') != std::string::npos) {
    reason = "contains a backslash";
  } else if (!allowSubfolders && name.find('/') != std::string::npos) {
    reason = "contains a separator";
  } else {
    size_t start = 0;
    // The <= lets the loop reach the empty part after a trailing slash: for "a/" start becomes 2,
    // equal to the size, and the part "" is refused.
    while (start <= name.size() && !reason) {
      size_t slash = name.find('/', start);
      std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part == "..") reason = "leaves its folder";
      else if (part.empty() || part == ".") reason = "has an empty component";
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  if (!reason) return true;
  // The log takes a C string, which would end at the first NUL byte; with '?' in its place the
  // whole name is shown.
  std::string shown;
  for (char c : name) shown += (c == '\0') ? '?' : c;
  log("files: refused unsafe name \"%s\" (%s)", shown.c_str(), reason);
  return false;
}

}  // namespace engine
