#pragma once
// Replacing a file so that a reader, or the next start after a crash, finds either the old
// contents or the whole new ones: write a temporary file beside it, fsync it, rename it over
// the target, fsync the folder (without that last step the rename itself may be lost).
#include <cstddef>
#include <string>

namespace engine {

class AtomicFile {
 public:
  // Writes go to tempPath ("" picks "<path>.tmp-<pid>-<n>"); its folder must exist.
  explicit AtomicFile(std::string path, std::string tempPath = "");
  ~AtomicFile();  // an uncommitted temporary file is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return fd_ >= 0 && error_.empty(); }
  bool write(const void* data, size_t size);
  // fsync, rename over the target, fsync the folder. False (error() says why) leaves the
  // target as it was.
  bool commit();
  // Drops what was written; the target is untouched.
  void discard();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_, temp_, error_;
  int fd_ = -1;
  bool done_ = false;
};

// The whole of data as the new contents of path; error says why not.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
// Makes the folder's entries (a rename into it) durable.
bool syncDirectory(const std::string& folder);
// rename(2), then syncDirectory of the target's folder.
bool renameDurably(const std::string& from, const std::string& to, std::string& error);

}  // namespace engine
