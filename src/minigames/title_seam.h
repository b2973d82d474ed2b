#pragma once
// The top bar the chest game shows (coin and gem counters, their buy buttons, home, options).
// The lobby's `Title` lives on the same floor as the mini-games, so the chest game reaches it
// through this seam: a floor above (app/) may register a factory that wraps `Title::create(0)`;
// until one is registered the chest game builds its own stand-in bar.
#include <functional>

#include "platform/node.h"

class ChestTitle : public engine::Node {
 public:
  struct Callbacks {
    std::function<void()> buyCoins;
    std::function<void()> buyGems;
    std::function<void()> go;
    std::function<void()> options;
  };

  // Refreshes the counters from the ledger (counting up when animate is true).
  virtual void updateData(bool animate) = 0;
  // The counters' positions in this node's coordinates.
  virtual engine::Vec2 coinCounterPosition() const = 0;
  virtual engine::Vec2 gemCounterPosition() const = 0;
};

namespace minigames {

using TitleFactory = std::function<ChestTitle*(int style, ChestTitle::Callbacks callbacks)>;
void setTitleFactory(TitleFactory factory);
// The registered factory's title, else the stand-in (autoreleased).
ChestTitle* createTitle(int style, ChestTitle::Callbacks callbacks);

}  // namespace minigames
