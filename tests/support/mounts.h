#pragma once
// Real file systems for tests of what a device's disk does to the game: a small tmpfs that
// fills up, a folder on a read-only mount. Mounting needs root (CI runs as root); without it
// `mountable()` is false and tests MZO_REQUIRE it. Each mount goes when its object goes.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace mzo::testing {

class ScopedMount {
 public:
  // A tmpfs of `size` (mount's spelling, e.g. "2m") on the existing folder `dir`.
  static ScopedMount tmpfs(const std::string& dir, const std::string& size) {
    ScopedMount m;
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0) m.dir_ = dir;
    else m.error_ = std::strerror(errno);
    return m;
  }
  // `source` seen read-only at the existing folder `dir`.
  static ScopedMount readOnlyBind(const std::string& source, const std::string& dir) {
    ScopedMount m;
    if (::mount(source.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      m.error_ = std::strerror(errno);
      return m;
    }
    m.dir_ = dir;
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      m.error_ = std::strerror(errno);
      m.unmount();
    }
    return m;
  }
  ScopedMount() = default;
  ScopedMount(ScopedMount&& o) noexcept : dir_(std::move(o.dir_)), error_(std::move(o.error_)) { o.dir_.clear(); }
  ScopedMount& operator=(ScopedMount&& o) noexcept {
    if (this != &o) {
      unmount();
      dir_ = std::move(o.dir_);
      error_ = std::move(o.error_);
      o.dir_.clear();
    }
    return *this;
  }
  ~ScopedMount() { unmount(); }

  bool ok() const { return !dir_.empty(); }
  const std::string& error() const { return error_; }
  void unmount() {
    if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
    dir_.clear();
  }

 private:
  std::string dir_, error_;
};

// Whether this process may mount (root, as CI runs).
inline bool mountable() { return ::geteuid() == 0; }

// Fills the file system holding `dir` until a write fails; the filler file is `dir`/name.
inline void fillUp(const std::string& dir, const std::string& name = "filler") {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::app);
  const std::string block(4096, 'f');
  while (out.write(block.data(), block.size()) && out.flush()) {
  }
}

}  // namespace mzo::testing
