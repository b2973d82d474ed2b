#pragma once
// Small helpers shared by the mini-games' sources.
#include <string>

namespace engine {
class Sprite;
}

namespace minigames::detail {

// The picture, or an empty sprite and one log line when it is missing: a scene without its
// art still plays.
engine::Sprite* picture(const std::string& name);

}  // namespace minigames::detail
