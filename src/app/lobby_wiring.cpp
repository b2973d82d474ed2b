#include "app/lobby_wiring.h"

#include <utility>

#include "app/app_delegate.h"
#include "lobby/seams.h"
#include "lobby/title.h"
#include "minigames/chest_box.h"
#include "minigames/lobby_parts.h"
#include "minigames/title_seam.h"
#include "panels/shared_panel.h"
#include "ui/bmfont_ex.h"

namespace {

// The chest game's bar is the lobby's Title in style 0, seen through the chest game's seam.
class ChestTitleBar : public ChestTitle {
 public:
  static ChestTitleBar* create(int style, const ChestTitle::Callbacks& callbacks) {
    auto* bar = new ChestTitleBar();
    // Until autorelease is called the bar belongs to this function alone, so a failed setup has to
    // delete it here.
    if (!bar->setUp(style, callbacks)) {
      delete bar;
      return nullptr;
    }
    bar->autorelease();
    return bar;
  }
  const char* getKind() const override { return "ChestTitleBar"; }
  void updateData(bool animate) override { title_->updateData(animate); }
  engine::Vec2 coinCounterPosition() const override { return counterPosition(title_->getCoinCounter()); }
  engine::Vec2 gemCounterPosition() const override { return counterPosition(title_->getGemCounter()); }

 private:
  bool setUp(int style, const ChestTitle::Callbacks& callbacks) {
    if (!engine::Node::init()) return false;
    title_ = Title::create(style);
    if (!title_) return false;
    // Callbacks that were not supplied are skipped, which leaves the Title's own setting in place.
    if (callbacks.buyCoins) title_->setBuyCoinsCallback(callbacks.buyCoins);
    if (callbacks.buyGems) title_->setBuyGemsCallback(callbacks.buyGems);
    if (callbacks.go) title_->setHomeCallback(callbacks.go);
    if (callbacks.options) title_->setOptCallback(callbacks.options);
    setContentSize(title_->getContentSize());
    addChild(title_);
    return true;
  }
  engine::Vec2 counterPosition(engine::Node* counter) const {
    if (!counter || !counter->getParent()) return {};
    // A counter's position is relative to its parent, so it goes through world space into the
    // bar's space. Without scaling, a counter at (20, 5) in a parent at world (100, 50), seen from
    // a bar at (10, 10), gives (110, 45).
    return convertToNodeSpace(counter->getParent()->convertToWorldSpace(counter->getPosition()));
  }

  Title* title_ = nullptr;
};

}  // namespace

namespace app {

void wireLobby() {
  lobby::Seams& s = lobby::seams();
  s.createSlotBonus = [](lobby::PrizeCallback onPrize) { return minigames::createSlotBonus(std::move(onPrize)); };
  s.spinSlotBonus = [](engine::Node* game) -> std::optional<lobby::SlotBonusPrize> {
    std::optional<minigames::SlotPrize> prize = minigames::spinSlotBonus(game);
    if (!prize) return std::nullopt;
    return lobby::SlotBonusPrize{prize->coins, prize->gems};
  };
  s.createChestBox = [](std::function<void()> onPress) -> engine::Node* {
    LChestBox* box = LChestBox::create();
    if (box && onPress) box->setChestBoxMenuCallback([onPress](engine::Node*) { onPress(); });
    return box;
  };
  s.createSocialPanel = [](std::function<void()> onClose) -> engine::Node* {
    FacebookPanel* panel = FacebookPanel::create();
    if (panel) panel->setUserDataChangeCallback(std::move(onClose));
    return panel;
  };
  s.createMoreCoinsPanel = [](std::function<void()> onClose) -> engine::Node* {
    MoinCoinPanel* panel = MoinCoinPanel::create();
    if (panel) panel->setUserDataChangeCallback(std::move(onClose));
    return panel;
  };
  s.showPanel = [](engine::Node* node) {
    if (auto* panel = dynamic_cast<SharedPanel*>(node)) panel->show();
  };
  s.exitGame = [](int status) { app::exitGame(status); };
  minigames::setTitleFactory([](int style, ChestTitle::Callbacks callbacks) -> ChestTitle* {
    return ChestTitleBar::create(style, callbacks);
  });
}

}  // namespace app
