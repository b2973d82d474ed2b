/*
 * Supplies the chest game's top bar. createTitle asks the registered factory first and builds a
 * plain bar of its own when none is set or the factory returns null. Either way the caller gets a
 * ChestTitle, which it drives through updateData and the two position getters. The factory is
 * shared by the whole process, so setting it affects only bars created afterwards.
 */
#include "minigames/title_seam.h"

#include <string>
#include <utility>

#include "config/globals.h"
#include "data/data_center.h"
#include "minigames/support.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/bmfont_ex.h"
#include "ui/util.h"

using namespace engine;

namespace {

// A function-local static is built on first use, so even a setTitleFactory call made during static
// initialisation finds a constructed object.
minigames::TitleFactory& factory() {
  static minigames::TitleFactory f;
  return f;
}

// The stand-in bar: the title picture, two counting labels and four buttons from the title
// bar's sheet.
class StandInTitle final : public ChestTitle {
 public:
  static StandInTitle* create(Callbacks callbacks) { return createAutoreleased<StandInTitle>(std::move(callbacks)); }
  bool init(Callbacks callbacks) {
    if (!Node::init()) return false;
    callbacks_ = std::move(callbacks);
    float y = kFIXED_HEIGHT - 70;
    SpriteFrameCache::shared().addSpriteFramesWithFile("title_btns.plist");
    Sprite* bg = minigames::detail::picture("title_bg.png");
    bg->setPosition({kFIXED_WIDTH / 2, y});
    addChild(bg);
    DataCenter* ledger = DataCenter::sharedCenter();
    coins_ = CCBMFontEx::create(ledger->chips, "fnt_lastwin.fnt");
    gems_ = CCBMFontEx::create(ledger->gems, "fnt_lastwin.fnt");
    for (auto [label, x] : {std::pair{coins_, 600.0f}, std::pair{gems_, 1150.0f}}) {
      if (!label) continue;
      label->setPosition({x, y});
      addChild(label);
    }
    button("btn_home.png", {100, y}, "go", callbacks_.go);
    button("btn_buy.png", {850, y}, "buy_coins", callbacks_.buyCoins);
    button("btn_buy.png", {1350, y}, "buy_gems", callbacks_.buyGems);
    button("btn_setting.png", {kFIXED_WIDTH - 100, y}, "setting", callbacks_.options);
    return true;
  }
  const char* getKind() const override { return "ChestTitle"; }
  void updateData(bool animate) override {
    DataCenter* ledger = DataCenter::sharedCenter();
    if (coins_) coins_->update2Value(ledger->chips, animate);
    if (gems_) gems_->update2Value(ledger->gems, animate);
  }
  // Repeats the place init gives the coin label (x 600, 70 below the top), so it holds even when
  // the label could not be created. Change both together, and likewise for the gems.
  Vec2 coinCounterPosition() const override { return {600, kFIXED_HEIGHT - 70}; }
  Vec2 gemCounterPosition() const override { return {1150, kFIXED_HEIGHT - 70}; }

 private:
  // A missing frame still leaves a 90 × 90 node to attach the handler to. The handler keeps its
  // own copy of action and tests it at each press, so an unset callback makes the button do
  // nothing.
  void button(const std::string& frame, Vec2 at, const std::string& name, std::function<void()> action) {
    Sprite* b = Util::create(frame, true);
    if (!b) {
      b = Sprite::create();
      b->setContentSize({90, 90});
      b->setAnchorPoint({0.5f, 0.5f});
    }
    b->setPosition(at);
    b->setName(name);
    Util::cretaeMenuCustom(b, [action](Node*) { if (action) action(); }, 1.0f, nullptr, true, true);
    addChild(b);
  }

  Callbacks callbacks_;
  CCBMFontEx* coins_ = nullptr;
  CCBMFontEx* gems_ = nullptr;
};

}  // namespace

namespace minigames {

void setTitleFactory(TitleFactory f) { factory() = std::move(f); }

ChestTitle* createTitle(int style, ChestTitle::Callbacks callbacks) {
  if (factory())
    if (ChestTitle* title = factory()(style, callbacks)) return title;
  return StandInTitle::create(std::move(callbacks));
}

}  // namespace minigames
