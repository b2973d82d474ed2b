#pragma once
// The ten machines. A machine is mostly values: its background, family, paylines, spin sound
// and the effects it binds; the look comes from the machine views (reels/machine_looks.h).
#include <string>
#include <vector>

#include "play/game.h"

namespace engine {
class Scene;
}

// Drop-down machines: four rows, the 50 standard lines, bursts on winning symbols.
class GameDropDown : public Game {
 public:
  std::string bg() override { return "game_bg1.png"; }
  void prepare() override { buildFrame(); }
  int styleType() override { return 2; }
  void onSymbol(void* symbol) override;
};

// Roll-down machines: three rows, 20 lines, a spin sound effect played once.
class GameRollDown : public Game {
 public:
  std::string bg() override { return "game_bg1.png"; }
  void prepare() override { buildFrame(); }
  void paylines() override;
  void _playSpinEffect() override;

 protected:
  virtual std::string spinSound() = 0;
};

#define MZO_GAME_SCENE(Name)                         \
  static Name* create();                             \
  static ::engine::Scene* scene();                   \
  const char* getKind() const override { return #Name; }

class Game1 : public GameDropDown {
 public:
  MZO_GAME_SCENE(Game1)
  int gameID() override { return 1; }
};

class Game3 : public GameDropDown {
 public:
  MZO_GAME_SCENE(Game3)
  int gameID() override { return 3; }
  std::string musicStringOfSpin() override { return "spin3"; }
  float musicDurationOfSpin() override { return 78.0f; }
};

class Game5 : public GameDropDown {
 public:
  MZO_GAME_SCENE(Game5)
  int gameID() override { return 5; }
};

class Game7 : public GameDropDown {
 public:
  MZO_GAME_SCENE(Game7)
  int gameID() override { return 7; }
  std::string musicStringOfSpin() override { return "spin3"; }
  float musicDurationOfSpin() override { return 78.0f; }
};

// Game2, Game6: circles on winning lines, their scatter effect; Game2 animates codes 4, 5, 6.
class Game2 : public GameRollDown {
 public:
  MZO_GAME_SCENE(Game2)
  int gameID() override { return 2; }
  void showScattersEffect(const std::vector<void*>& symbols) override;
  virtual void onCircle(const std::vector<zanvik::wwPoint>& centres, void* layer, int code);
  void onSymbol4(void* symbol);
  void onSymbol5(void* symbol);
  void onSymbol6(void* symbol);

 protected:
  std::string spinSound() override { return "spin2"; }
  void bindSymbolEffects(zanvik::wwMachineConf& conf) override;
  // Game6 has the effects but does not bind the symbol ones.
  virtual bool bindsSymbolEffects() const { return true; }
};

class Game6 : public Game2 {
 public:
  MZO_GAME_SCENE(Game6)
  int gameID() override { return 6; }

 protected:
  bool bindsSymbolEffects() const override { return false; }
};

// Game4, Game8: animated scatters and bonuses; Game4 animates code 8 and the wild.
class Game4 : public GameRollDown {
 public:
  MZO_GAME_SCENE(Game4)
  int gameID() override { return 4; }
  void showBonusEffect(const std::vector<void*>& symbols) override;
  void showScattersEffect(const std::vector<void*>& symbols) override;
  void onSymbol8(void* symbol);
  void onSymbolWild(void* symbol);

 protected:
  std::string spinSound() override { return "spin4"; }
  void bindSymbolEffects(zanvik::wwMachineConf& conf) override;
  virtual bool bindsSymbolEffects() const { return true; }
};

class Game8 : public Game4 {
 public:
  MZO_GAME_SCENE(Game8)
  int gameID() override { return 8; }

 protected:
  bool bindsSymbolEffects() const override { return false; }
};

// Game9, Game10: circles only.
class Game9 : public GameRollDown {
 public:
  MZO_GAME_SCENE(Game9)
  int gameID() override { return 9; }
  virtual void onCircle(const std::vector<zanvik::wwPoint>& centres, void* layer, int code);

 protected:
  std::string spinSound() override { return "spin9"; }
  void bindSymbolEffects(zanvik::wwMachineConf& conf) override;
};

class Game10 : public Game9 {
 public:
  MZO_GAME_SCENE(Game10)
  int gameID() override { return 10; }

 protected:
  std::string spinSound() override { return "spin10"; }
};

#undef MZO_GAME_SCENE
