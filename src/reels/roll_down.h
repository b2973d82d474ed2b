#pragma once
// Roll-down machines: reels scroll a blur of symbols, start and stop one after another from the
// left, the targets slide in from above and settle with a bounce, then the winning lines are
// presented one at a time. Plus the one-row variant no machine uses.
#include <set>
#include <string>
#include <vector>

#include "reels/slot_machine.h"

namespace zanvik {

class CCReelRollDown;


class CCPaylineRollDown : public CCPayline {
 public:
  static CCPaylineRollDown* create();
  using CCPayline::display;
  void display(const wwPayline& line) override;
};

class CCLookslineRollDown : public CCLooksline {
 public:
  static CCLookslineRollDown* create();
  using CCLooksline::display;
  void display(const outcome& o) override;
};

class CCSlotMachineRollDown : public CCSlotMachine {
 public:
  static CCSlotMachineRollDown* create();
  ~CCSlotMachineRollDown() override;

  void stop() override;
  CCSymbol* getSymbol(const wicombcell& cell, bool by_symbol) override;
  CCLooksline* getLooksline() override;
  CCPayline* getPayline() override;
  void _prepare() override;
  void _spin() override;
  virtual void _spinOver(void* reel_view);
  virtual void _onWin();
  virtual void _onWinLine();

  std::vector<wwPayline> win_lines;
  std::vector<outcome> win_outcomes;
  int next_line = 0;
  result current;
  std::vector<CCReelRollDown*> reels;

  static constexpr int kReelActionTag = 1000;
  static constexpr int kLineActionTag = 10000;

 protected:
  // Lays out the reels the factory makes (the variant's reels differ).
  template <class Reel>
  void _layoutReels();
  // Anticipation: a special on any reel but the last.
  bool _anticipates() const;
  // Steps shared by both variants: forget the last lines, hand the matcher over, ask the engine.
  void _askEngine(bool roll_down_family);
  // The reels that have settled in the current spin; the spin ends when every reel has.
  std::set<int> settled_;
};

class CCReelRollDown : public CCReel {
 public:
  static CCReelRollDown* create();

  void spin() override;
  void normalize() override;
  virtual void stop();
  virtual void speedMe();

  void _checkout(float dt);
  void _uncheckout(float dt);

  float max_speed = 0;
  float speed = 0;
  float acceleration = 0;
  bool armed = false;
  std::string stop_sound;
  unsigned speed_sound = 0;

  static constexpr const char* kCheckout = "CCReelRollDown::checkout";
  static constexpr const char* kUncheckout = "CCReelRollDown::_uncheckout";

 protected:
  // Stacks the targets above the top view (bottom target first); returns the new top view.
  CCSymbol* _stackTargets();
};

class CCSlotMachineRollDown1Row : public CCSlotMachineRollDown {
 public:
  static CCSlotMachineRollDown1Row* create();
  void _prepare() override;
  void _spin() override;
  void _onWin() override;
};

class CCReelRollDown1Row : public CCReelRollDown {
 public:
  static CCReelRollDown1Row* create();
  void stop() override;
};

}  // namespace zanvik
