#pragma once
// Drop-down machines: the symbols of a spin fall in bottom first, winning symbols shake and
// burst, survivors fall to close the gaps while new symbols drop in, step after step of the
// engine's cascade. Plus the flipping wild and variant two, which no machine uses.
#include <functional>
#include <set>
#include <vector>

#include "platform/action.h"
#include "reels/slot_machine.h"

namespace zanvik {

class CCReelDropDown;

class CCPaylineDropdown : public CCPayline {
 public:
  static CCPaylineDropdown* create();
  using CCPayline::display;
  void display(const std::vector<wwPayline>& lines) override;
};

class CCLookslineDropdown : public CCLooksline {
 public:
  static CCLookslineDropdown* create();
  using CCLooksline::display;
  void display(const outcome& o) override;
};

class CCSlotMachineDropDown : public CCSlotMachine {
 public:
  static CCSlotMachineDropDown* create();
  ~CCSlotMachineDropDown() override;

  CCSymbol* getSymbol(const wicombcell& cell, bool by_symbol) override;
  CCLooksline* getLooksline() override;
  CCPayline* getPayline() override;
  void _prepare() override;
  void _spin() override;
  virtual std::vector<::engine::RefPtr<CCReelDropDown>> getReels();
  virtual void _spinOver(void* reel_view);
  virtual void _roundOver(void* reel_view);
  virtual void _onWin(void* reel_view);

  // Clears the payline overlay's lines of the step before and tells every reel to remove its
  // winners.
  void _dropContinue();

  std::vector<CCReelDropDown*> reels;
  std::vector<result> steps;
  int step = 0;
  int rounds_reported = 0;
  int wins_reported = 0;

 protected:
  template <class Reel>
  void _layoutReels();
  // Hands reel i its part of step s.
  void _setUpReel(CCReelDropDown* r, size_t i, const result& s, bool first_step);
  void _spinSteps(bool always_normalize);
};

class CCReelDropDown : public CCReel {
 public:
  static CCReelDropDown* create();

  void spin() override;

  virtual std::set<int> getClippings();
  virtual void setClippings(const std::set<int>& c);
  virtual std::vector<symbol> getNewSymbols();
  virtual void setNewSymbols(const std::vector<symbol>& s);
  virtual bool getWinStatus();
  virtual void setWinStatus(bool w);
  virtual std::function<void(void*)> getCallbackRoundOver();
  virtual void setCallbackRoundOver(std::function<void(void*)> cb);
  virtual std::function<void(void*)> getCallbackOnWin();
  virtual void setCallbackOnWin(std::function<void(void*)> cb);
  virtual ::engine::FiniteTimeAction* dropAction(CCSymbol* view, ::engine::Vec2 from, ::engine::Vec2 to, bool play_sound);
  virtual float removeMe(CCSymbol* view);
  virtual void drop();
  virtual void dropContinue();
  virtual void _drop1();
  virtual void _drop2();
  virtual void _drop3();
  virtual void _drop4();

  std::set<int> clippings;
  std::function<void(void*)> callback_round_over;
  std::function<void(void*)> callback_on_win;
  std::vector<symbol> new_symbols;
  bool win_status = false;
  float cell = 0;

 protected:
  // The landing settle: four shrinking jumps, or the wobble.
  ::engine::FiniteTimeAction* _jumps(CCSymbol* view) const;
  ::engine::FiniteTimeAction* _wobble() const;
  // The copy that carries a removed view's last moments, in the view's place.
  CCSymbol* _replaceWithCopy(CCSymbol* view, bool allow_orbit);
};

// A wild whose face flips over once when it is made.
class CCSymbolWildOrbit : public CCSymbol {
 public:
  static CCSymbolWildOrbit* create();
  bool init() override;
  const char* getKind() const override { return "CCSymbolWildOrbit"; }
  // Keeps the record (so the win effect finds its code) but draws nothing new: the picture is
  // the orbit's own.
  void setSymbol(const zanvik::symbol& s, const wwMachineConf& c) override;
  void setOpacity(uint8_t opacity) override;

  ::engine::Sprite* front = nullptr;
  ::engine::Sprite* back = nullptr;
};

class CCSlotMachineDropDown2 : public CCSlotMachineDropDown {
 public:
  static CCSlotMachineDropDown2* create();
  void _prepare() override;
  void _spin() override;
};

class CCReelDropDown2 : public CCReelDropDown {
 public:
  static CCReelDropDown2* create();
  ::engine::FiniteTimeAction* dropAction(CCSymbol* view, ::engine::Vec2 from, ::engine::Vec2 to, bool play_sound) override;
  float removeMe(CCSymbol* view) override;
};

}  // namespace zanvik
