#include "platform/storage/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::Result FolderLock::acquire(const std::string& folder, std::string& why) {
  if (fd_ >= 0) return Result::Held;
  std::string dir = folder.empty() ? std::string(".") : folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  int fd = ::open((dir + "/mzo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A folder that cannot be written still locks: the lock is on its open file description.
  if (fd < 0) fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open the settings folder " + dir + ": " + std::strerror(errno);
    return Result::Failed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      why = "another copy of the game is running on the settings folder " + dir;
      return Result::InUse;
    }
    why = "cannot lock the settings folder " + dir + ": " + std::strerror(err);
    return Result::Failed;
  }
  fd_ = fd;
  return Result::Held;
}

}  // namespace engine
