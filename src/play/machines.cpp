/*
 * Builds the scene for a machine id and supplies the parts in which the machines differ.
 * createGameScene picks a class by id, and its scene() puts a newly created game on an offset
 * canvas inside a new scene. The roll-down classes replace the paylines and the spin sound, and
 * bindSymbolEffects plugs their circle and symbol effects into the machine's configuration. The
 * effects themselves live in reels, to which the overrides here forward.
 */
#include "play/machines.h"

#include "config/globals.h"
#include "platform/log.h"
#include "reels/machine_looks.h"
#include "slot/machines.h"
#include "ui/util.h"

namespace {

// A scene with the transparent canvas layer of the design size and the machine in it.
template <class T>
::engine::Scene* wrap() {
  T* game = T::create();
  // The game is made first, so a failed create returns null before a scene or canvas exists.
  if (!game) return nullptr;
  ::engine::Scene* scene = ::engine::Scene::create();
  ::engine::LayerColor* canvas = ::engine::LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  canvas->setName("canvas");
  scene->addChild(canvas);
  canvas->addChild(game);
  return scene;
}

}  // namespace

// Each class needs its own pair, because wrap<Name>() calls the static create() of that class;
// without it Game6 would inherit the pair of Game2 and build a Game2.
#define MZO_GAME_FACTORIES(Name)                                              \
  Name* Name::create() { return ::engine::createAutoreleased<Name>(); }      \
  ::engine::Scene* Name::scene() { return wrap<Name>(); }

MZO_GAME_FACTORIES(Game1)
MZO_GAME_FACTORIES(Game2)
MZO_GAME_FACTORIES(Game3)
MZO_GAME_FACTORIES(Game4)
MZO_GAME_FACTORIES(Game5)
MZO_GAME_FACTORIES(Game6)
MZO_GAME_FACTORIES(Game7)
MZO_GAME_FACTORIES(Game8)
MZO_GAME_FACTORIES(Game9)
MZO_GAME_FACTORIES(Game10)
#undef MZO_GAME_FACTORIES

::engine::Scene* createGameScene(int gameId) {
  switch (gameId) {
    case 1: return Game1::scene();
    case 2: return Game2::scene();
    case 3: return Game3::scene();
    case 4: return Game4::scene();
    case 5: return Game5::scene();
    case 6: return Game6::scene();
    case 7: return Game7::scene();
    case 8: return Game8::scene();
    case 9: return Game9::scene();
    case 10: return Game10::scene();
    default: return nullptr;
  }
}

void GameDropDown::onSymbol(void* symbol) { reels::onSymbolBurst(symbol, gameID()); }

// Runs in place of Game::paylines(), without calling it, and feeds the parser whose payline count
// lineCount() returns.
void GameRollDown::paylines() {
  for (std::string_view line : zanvik::roll_down_paylines()) zanvik::parser::prepare_paylines(engine.parser, line);
}

void GameRollDown::_playSpinEffect() { Util::playEffect(spinSound()); }

void Game2::showScattersEffect(const std::vector<void*>& symbols) { reels::showScattersEffect2(symbols); }
void Game2::onCircle(const std::vector<zanvik::wwPoint>& centres, void* layer, int code) {
  reels::onCircle(centres, layer, code);
}
void Game2::onSymbol4(void* symbol) { reels::onSymbol4(symbol); }
void Game2::onSymbol5(void* symbol) { reels::onSymbol5(symbol); }
void Game2::onSymbol6(void* symbol) { reels::onSymbol6(symbol); }

// Circles are bound before the check, so Game6, whose bindsSymbolEffects() is false, keeps them
// but gets no symbol callbacks. The lambdas hold a bare this, so they must not be called once the
// game is gone.
void Game2::bindSymbolEffects(zanvik::wwMachineConf& conf) {
  conf.on_circle = [this](const std::vector<zanvik::wwPoint>& c, void* layer, int code) { onCircle(c, layer, code); };
  if (!bindsSymbolEffects()) return;
  conf.symbol_callbacks[4] = [this](void* s) { onSymbol4(s); };
  conf.symbol_callbacks[5] = [this](void* s) { onSymbol5(s); };
  conf.symbol_callbacks[6] = [this](void* s) { onSymbol6(s); };
}

void Game4::showBonusEffect(const std::vector<void*>& symbols) { reels::showBonusEffect4(symbols); }
void Game4::showScattersEffect(const std::vector<void*>& symbols) { reels::showScattersEffect4(symbols); }
void Game4::onSymbol8(void* symbol) { reels::onSymbol8(symbol); }
void Game4::onSymbolWild(void* symbol) { reels::onSymbolWild(symbol); }

// Both Game4 and Game8 clear on_circle; Game8 then stops at the check and binds no symbol
// callbacks here.
void Game4::bindSymbolEffects(zanvik::wwMachineConf& conf) {
  conf.on_circle = nullptr;
  if (!bindsSymbolEffects()) return;
  conf.symbol_callbacks[8] = [this](void* s) { onSymbol8(s); };
  conf.symbol_callbacks[10] = [this](void* s) { onSymbolWild(s); };
}

void Game9::onCircle(const std::vector<zanvik::wwPoint>& centres, void* layer, int code) {
  reels::onCircle(centres, layer, code);
}

void Game9::bindSymbolEffects(zanvik::wwMachineConf& conf) {
  conf.on_circle = [this](const std::vector<zanvik::wwPoint>& c, void* layer, int code) { onCircle(c, layer, code); };
}
