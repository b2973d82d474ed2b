#pragma once
// What the play scene reaches on floors it may not include: the title bar, the store, the pay
// table and booster dialogs, the full-screen ad. Each is a function filled at start-up by the
// folder that owns it; until then a plain stand-in logs one line. Other scenes (the lobby's
// loading scene, the bonus game) come through the scene table (ui/scene_table.h).
#include <functional>
#include <string>

namespace engine {
class Node;
}

namespace play {

struct TitleCallbacks {
  std::function<void()> home;
  std::function<void()> buyCoins;
  std::function<void()> boost;
  std::function<void()> paytable;
};

struct BoostCallbacks {
  std::function<void()> buy;
  std::function<void(int multiplier)> choose;
  std::function<void()> cancel;
};

struct Seams {
  // Title::create(style) with its callbacks; the stand-in is an empty node holding a
  // "btn_boost" child (the node the scene disables during a spin).
  std::function<engine::Node*(int style, const TitleCallbacks&)> createTitle;
  // Title::updateData(animate).
  std::function<void(engine::Node* title, bool animate)> updateTitle;
  // The title bar's boost button (null when none).
  std::function<engine::Node*(engine::Node* title)> titleBoostButton;
  // StoreDialog::create(page) (1 coins, 2 gems), added to parent at z-order 11; onClose when it closes.
  std::function<engine::Node*(int page, std::function<void()> onClose)> createStore;
  // PaytableDialog::create(gameId).
  std::function<engine::Node*(int gameId)> createPaytable;
  // BoostDialog::create(current, callbacks).
  std::function<engine::Node*(int current, const BoostCallbacks&)> createBoostDialog;
  // FullAdPlayerBase::prepare(location).
  std::function<void(const std::string& location)> showFullAd;
};

// The process-wide seams: filled entries win, empty ones fall back to the stand-ins.
Seams& seams();
// The stand-ins only.
void resetSeams();

// The calls the scene makes (stand-ins when unset).
engine::Node* createTitle(int style, const TitleCallbacks& callbacks);
void updateTitle(engine::Node* title, bool animate);
engine::Node* titleBoostButton(engine::Node* title);
engine::Node* createStore(int page, std::function<void()> onClose);
engine::Node* createPaytable(int gameId);
engine::Node* createBoostDialog(int current, const BoostCallbacks& callbacks);
void showFullAd(const std::string& location);

}  // namespace play
