#pragma once
// Helpers shared by the action sources (not part of the engine's interface).
#include <utility>

#include "platform/ref.h"

namespace engine::detail {

// Frame times are sums of floats; an end met within a tenth of a millisecond counts.
inline constexpr double kActionTimeEpsilon = 1e-4;

template <class T, class... Args>
T* make(Args&&... args) {
  return createAutoreleased<T>(std::forward<Args>(args)...);
}

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace engine::detail
