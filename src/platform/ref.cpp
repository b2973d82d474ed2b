/*
 * Counts references and deletes an object when its last one goes, with a shared pool that holds
 * releases back until drain().
 */
#include "platform/ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::release() {
  assert(refCount_ > 0 && "release of an object already freed");
  if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::shared().addObject(this);
  return this;
}

AutoreleasePool& AutoreleasePool::shared() {
  static AutoreleasePool pool;
  return pool;
}

// Swapping first keeps the loop valid, since an autorelease() from a destructor appends to
// objects_, not to the vector being walked.
void AutoreleasePool::drain() {
  // Destructors may autorelease more objects; those belong to the next drain.
  draining_.swap(objects_);
  for (Ref* object : draining_) object->release();
  draining_.clear();
}

bool AutoreleasePool::contains(const Ref* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
