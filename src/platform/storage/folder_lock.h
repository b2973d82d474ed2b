#pragma once
// One process per settings folder: an advisory flock on "mzo.lock" in the folder (on the
// folder itself when it cannot be written), held for the life of the object. Close-on-exec,
// so a child such as the link opener does not keep it; the kernel drops it when the process dies.
#include <string>

namespace engine {

class FolderLock {
 public:
  enum class Result { Held, InUse, Failed };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // `why` gets one line when the result is not Held.
  Result acquire(const std::string& folder, std::string& why);
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace engine
