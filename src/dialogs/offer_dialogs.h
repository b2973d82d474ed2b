#pragma once
// The pop-ups that put an offer in front of the player: daily bonus, promotion, big sale, the
// machine list (go) and the booster picker.
#include <functional>
#include <string>
#include <vector>

#include "dialogs/boost_table.h"
#include "dialogs/daily_bonus_table.h"
#include "dialogs/dialog_parts.h"
#include "ui/dialog_interface.h"

namespace engine {
class MenuItemSprite;
class Sprite;
}  // namespace engine
class CCFiniteTimer;

class DailyBonusDialog : public DialogInterface {
 public:
  static DailyBonusDialog* create() { return createDialog<DailyBonusDialog>(); }
  const char* getKind() const override { return "DailyBonusDialog"; }
  void layout(engine::Layer* content) override;
  // Today's tile becomes the collect button; it acts once.
  void setCollectCallBack(std::function<void(engine::Node* tile)> callback);
  engine::Sprite* todayTile() const { return today_; }
  int day() const { return day_; }

  // The coins of a day of the cycle: 5,000 … 50,000; 0 outside 0 … 6.
  static int64_t coinsForDay(int day);
  // The lobby's handler: "buy", the day's coins (saved), its refresh, the collection, dismiss.
  static std::function<void(engine::Node*)> lobbyCollect(DailyBonusDialog* dialog, std::function<void()> refresh);

 private:
  engine::Sprite* today_ = nullptr;
  int day_ = 0;
  bool collected_ = false;
};

class PromotionDialog : public DialogInterface {
 public:
  // Null when the picture does not load (the caller asked Util::canShowPromotion first).
  static PromotionDialog* create();
  const char* getKind() const override { return "PromotionDialog"; }
  void layout(engine::Layer* content) override;
  void open();

 private:
  bool shown_ = false;
  bool opened_ = false;
};

class BigSaleDialog : public DialogInterface {
 public:
  static BigSaleDialog* create() { return createDialog<BigSaleDialog>(); }
  const char* getKind() const override { return "BigSaleDialog"; }
  void layout(engine::Layer* content) override;
  void buy();
  CCFiniteTimer* countdown() const { return timer_; }
  static std::string product();

  BigSaleDialog() : alive_(this) {}
  ~BigSaleDialog() override { alive_.kill(); }

 private:
  CCFiniteTimer* timer_ = nullptr;
  dialogs::Liveness<BigSaleDialog> alive_;
};

class GoDialog : public DialogInterface {
 public:
  static GoDialog* create() { return createDialog<GoDialog>(); }
  const char* getKind() const override { return "GoDialog"; }
  void layout(engine::Layer* content) override;
  std::function<void(int machine)> goAndSpinCallback;
  std::function<void(int machine)> buyCallback;
  // The button of machine 1 … 10 (null outside).
  engine::Node* machineButton(int machine) const;

 private:
  std::vector<engine::Node*> buttons_;
};

class BoostDialog : public engine::Node {
 public:
  using ButtonCallback = std::function<void(engine::Node* button)>;
  static BoostDialog* create(int current, ButtonCallback buy, ButtonCallback select, ButtonCallback cancel);
  bool init() override;
  const char* getKind() const override { return "BoostDialog"; }
  void setOpacity(uint8_t opacity) override;

  void menuBuy(engine::Ref* sender);
  void menuMultiplier(engine::Ref* sender);
  void menuCancel(engine::Ref* sender);
  void dismiss();

  engine::MenuItemSprite* multiplierButton(int multiplier) const;
  engine::MenuItemSprite* cancelItem() const { return cancel_; }
  bool isDismissing() const { return dismissing_; }

  int current = 0;
  ButtonCallback buyCallback;
  ButtonCallback selectCallback;
  ButtonCallback cancelCallback;

 private:
  std::vector<engine::MenuItemSprite*> multipliers_;
  engine::MenuItemSprite* cancel_ = nullptr;
  bool dismissing_ = false;
};
