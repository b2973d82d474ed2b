#pragma once
// Small pieces every dialog here builds from. Missing pictures are logged by the engine and
// stand in as empty nodes, so a dialog never loses its layout to one absent file.
#include <functional>
#include <memory>
#include <string>

#include "platform/geometry.h"

namespace engine {
class Menu;
class MenuItemSprite;
class Node;
class Ref;
class Sprite;
}  // namespace engine
class DialogModal;

namespace dialogs {

// A picture at (x, y) of parent, named after its file.
engine::Sprite* addPicture(engine::Node* parent, const std::string& file, float x, float y);
// A custom (listener) button at (x, y).
engine::Sprite* addCustomButton(engine::Node* parent, const std::string& file, float x, float y, float hitFactor,
                                std::function<void(engine::Node*)> callback, DialogModal* modal = nullptr);
// An engine menu item inside a menu at (0, 0) of parent.
engine::MenuItemSprite* addMenuItem(engine::Node* parent, const std::string& file, float x, float y,
                                    std::function<void(engine::Ref*)> callback);

// A handle that dies with its owner: callbacks that may outlive a dialog hold it weakly.
template <class T>
class Liveness {
 public:
  explicit Liveness(T* owner) : self_(std::make_shared<T*>(owner)) {}
  std::weak_ptr<T*> weak() const { return self_; }
  void kill() { self_.reset(); }

 private:
  std::shared_ptr<T*> self_;
};

template <class T>
T* lock(const std::weak_ptr<T*>& weak) {
  auto p = weak.lock();
  return p ? *p : nullptr;
}

// What the go dialog needs of the line of missions: the missions' table and the player's last
// mission unless a caller (a test, a tool) installs its own; empty members keep those.
struct MachineLine {
  std::function<int(int machine)> game2task;
  std::function<int64_t(int machine)> game2gems;
  std::function<int()> lastMission;  // identifier of the player's last mission
};
void setMachineLine(MachineLine line);
const MachineLine& machineLine();

}  // namespace dialogs
