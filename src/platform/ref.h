#pragma once
// Intrusive reference counting. A new object starts with one reference held by whoever
// created it; create() hands that reference to the autorelease pool, which gives it up at
// the end of the frame, so an object nobody retained by then is deleted.
// Game thread only.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace engine {

class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  virtual ~Ref();

  void retain() { ++refCount_; }
  void release();
  // Schedules one release() for the end of the current frame.
  Ref* autorelease();
  unsigned getReferenceCount() const { return refCount_; }

 protected:
  Ref() = default;

 private:
  unsigned refCount_ = 1;
};

class AutoreleasePool {
 public:
  static AutoreleasePool& shared();
  void addObject(Ref* object) { objects_.push_back(object); }
  // Releases every object added so far (objects added while draining wait for the next drain).
  void drain();
  size_t size() const { return objects_.size(); }
  bool contains(const Ref* object) const;

 private:
  std::vector<Ref*> objects_;
  std::vector<Ref*> draining_;
};

// Two-phase creation: allocate, construct, init(args...); null when init fails.
// The result is autoreleased: retain it (or add it to a parent) to keep it.
template <class T, class... Args>
T* createAutoreleased(Args&&... args) {
  T* object = new (std::nothrow) T();
  if (object && object->init(std::forward<Args>(args)...)) {
    object->autorelease();
    return object;
  }
  delete object;
  return nullptr;
}

// An owning pointer for C++ members and locals: retains on copy, releases on destruction.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  RefPtr(T* p) : ptr_(p) { if (ptr_) ptr_->retain(); }
  RefPtr(const RefPtr& o) : RefPtr(o.ptr_) {}
  RefPtr(RefPtr&& o) noexcept : ptr_(o.ptr_) { o.ptr_ = nullptr; }
  template <class U>
  RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
  ~RefPtr() { if (ptr_) ptr_->release(); }
  RefPtr& operator=(RefPtr o) noexcept { std::swap(ptr_, o.ptr_); return *this; }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const RefPtr& o) const { return ptr_ == o.ptr_; }
  bool operator==(const T* p) const { return ptr_ == p; }
  void reset(T* p = nullptr) { *this = RefPtr(p); }

 private:
  T* ptr_ = nullptr;
};

}  // namespace engine
