#pragma once
// Each machine's look: the presentation half of a machine's configuration (geometry, pictures,
// anchors, sounds, specials, burst, symbol effects, circles), the view of its family, its
// frame, and the effects the play scene's machines call.
#include <functional>
#include <string>
#include <vector>

#include "slot/model.h"

namespace engine {
class Node;
}
namespace zanvik {
class CCSlotMachine;
}

namespace reels {

// 1 roll-down, 2 drop-down; 0 for an unknown id.
int machineStyle(int gameId);

// Fills conf with everything of machine gameId but the play scene's own callbacks
// (on_spin_over, on_round_over, wicomb_callbacks), which it leaves as they are. False (conf
// untouched) for an id outside 1 … 10. symbol_callbacks and on_circle are bound to the effect
// functions below.
bool fillMachineConf(int gameId, zanvik::wwMachineConf& conf);

// The view of the machine's family, not yet prepared; null for an unknown id. variant "one-row"
// (roll-down) or "two" (drop-down) picks the variant no machine uses; "" the family itself.
zanvik::CCSlotMachine* createMachineView(int gameId, const std::string& variant = "");

// Every asset name a machine uses at run time, for loading and for checking the art pack.
struct MachineAssets {
  std::vector<std::string> sheets;    // sprite sheets (".plist")
  std::vector<std::string> frames;    // sprite-frame names from those sheets
  std::vector<std::string> pictures;  // picture files
  std::vector<std::string> sounds;    // sound names as the game plays them
};
MachineAssets machineAssets(int gameId);
// Loads the machine's sheets (its two, and the lights' sheet for the lit frame); false when one
// is missing (logged).
bool loadMachineSheets(int gameId);

// ---- Effects on a symbol view (the argument is the CCSymbol, untyped as the callbacks give it)

// Drop-down machines, codes 1 … 10: a burst at the symbol's place in its parent ("bustex" on 5).
void onSymbolBurst(void* symbol, int gameId);
// The default symbol effect: a full turn about the vertical axis in 1 s, a 3 s pause, forever.
void onSymbolFlip(void* symbol);
// Game2's codes 4, 5, 6 and Game4's code 8 and wild: looping frame animations on the symbol.
void onSymbol4(void* symbol);
void onSymbol5(void* symbol);
void onSymbol6(void* symbol);
void onSymbol8(void* symbol);
void onSymbolWild(void* symbol);

// Winning-line circles (Game2, Game6, Game9, Game10): an animated ring at every centre.
void onCircle(const std::vector<zanvik::wwPoint>& centres, void* layer, int code);

// ---- Scatter and bonus effects on the matched symbol views

// The default scatter effect: an additive glow copy every 0.5 s, forever.
void showScattersGlow(const std::vector<void*>& symbols);
void showScattersEffect2(const std::vector<void*>& symbols);  // Game2, Game6
void showScattersEffect4(const std::vector<void*>& symbols);  // Game4, Game8
void showBonusEffect4(const std::vector<void*>& symbols);     // Game4, Game8
// The machine's own choice of the above (the default bonus effect is nothing).
void showScattersEffect(int gameId, const std::vector<void*>& symbols);
void showBonusEffect(int gameId, const std::vector<void*>& symbols);

// ---- Frames, built in the scene's machine layer around the step that adds the view

// The lit design of Game1, Game3, Game7 (side pieces at 150/1398, Game7 230/1318).
void buildFrameWithLights(::engine::Node* machineLayer, int gameId, const std::function<void()>& addView);
// The plain design of the other machines.
void buildPlainFrame(::engine::Node* machineLayer, const std::function<void()>& addView);
// The machine's design; false for an unknown id (addView is still called).
bool buildMachineFrame(::engine::Node* machineLayer, int gameId, const std::function<void()>& addView);

}  // namespace reels
