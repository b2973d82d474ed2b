/*
 * Updates a touch's position, shifting the current point into the previous one.
 */
#include "platform/event.h"

namespace engine {

void Touch::setTouchInfo(int id, Vec2 location, bool start) {
  id_ = id;
  previous_ = start ? location : location_;
  location_ = location;
  if (start) start_ = location;
}

}  // namespace engine
