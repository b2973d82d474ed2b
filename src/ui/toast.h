#pragma once
// A short message that rises from below the bottom edge, stays and sinks away.
#include <string>

namespace engine {
class Node;
}

class CCToast {
 public:
  CCToast() = delete;
  // Any thread: the toast is built on the game thread over the running scene.
  static void show(const std::string& text, float duration);
  static void _show(engine::Node* parent, const std::string& text, float duration);
};
