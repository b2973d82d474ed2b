#pragma once
// Records that describe a custom (listener-driven) button.
#include <functional>
#include <string>

namespace engine {
class Node;
}

struct ButtonConf {
  std::function<void(engine::Node*)> callback;
  bool pressEffect = true;
  float hitWidthFactor = 1.0f;
  float hitHeightFactor = 1.0f;
};

struct ButtonConfSprite {
  ButtonConf conf;
  engine::Node* node = nullptr;  // not retained: the caller's node
};

struct ButtonConfString {
  ButtonConf conf;
  std::string picture;
  bool fromSheet = false;
};
