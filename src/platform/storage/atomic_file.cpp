/*
 * Replaces a file's contents by filling a temporary file and renaming it over the target. The
 * constructor opens the temporary file, write() adds to it, and commit() syncs, closes and renames
 * it; write() and commit() both need ok(), so an early failure stops what follows. done_ tells
 * discard() and the destructor that no cleanup is left.
 */
#include "platform/storage/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine {

namespace {
// A bare name such as "a.txt" has an empty parent, which open() cannot take, so it becomes ".".
std::string folderOfPath(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}
}  // namespace

AtomicFile::AtomicFile(std::string path, std::string tempPath) : path_(std::move(path)), temp_(std::move(tempPath)) {
  static std::atomic<unsigned> counter{0};
  // The process id keeps two processes apart, the counter two writers within one.
  if (temp_.empty()) temp_ = path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = "cannot create " + temp_ + ": " + std::strerror(errno);
}

AtomicFile::~AtomicFile() {
  if (!done_) discard();
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!done_) ::unlink(temp_.c_str());
  done_ = true;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (!ok()) return false;
  const char* p = static_cast<const char*>(data);
  // write(2) may take only part of the buffer: with 4 of 10 bytes taken, the loop goes on with the
  // other 6.
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = std::string("cannot write ") + temp_ + ": " + (n == 0 ? "no progress" : std::strerror(errno));
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::commit() {
  if (!ok()) {
    discard();
    return false;
  }
  int synced = ::fsync(fd_), closed = ::close(fd_);
  // Cleared whatever close() returned, so that discard() does not close a number that may since
  // belong to another file.
  fd_ = -1;
  if (synced != 0 || closed != 0) {
    error_ = "cannot write " + temp_ + ": " + std::strerror(errno);
    discard();
    return false;
  }
  if (!renameDurably(temp_, path_, error_)) {
    discard();
    return false;
  }
  done_ = true;
  return true;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
  AtomicFile file(path);
  if (file.write(data, size) && file.commit()) return true;
  error = file.error();
  return false;
}

bool syncDirectory(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool renameDurably(const std::string& from, const std::string& to, std::string& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = "cannot move " + from + " to " + to + ": " + std::strerror(errno);
    return false;
  }
  if (!syncDirectory(folderOfPath(to))) {
    error = "cannot make the move to " + to + " durable: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace engine
