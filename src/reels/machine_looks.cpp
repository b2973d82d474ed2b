/*
 * Supplies what differs between machines by game id: reel geometry, picture names, sounds, win
 * effects, the frame around the reels and the list of assets to load. fillMachineConf writes the
 * look into a configuration whose callbacks point at the effect functions here, and
 * createMachineView picks the view class from the machine's style. machineAssets derives its list
 * from the same configuration and effect tables, but repeats some game-id conditions, so a change
 * to an effect or frame has to be made in both places. Missing art is logged and skipped or
 * replaced by an empty sprite.
 */
#include "reels/machine_looks.h"

#include <cstdio>

#include "config/globals.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "reels/buster.h"
#include "reels/draws.h"
#include "reels/drop_down.h"
#include "reels/roll_down.h"
#include "slot/machines.h"
#include "ui/util.h"

namespace reels {

using namespace ::engine;

namespace {

// Files prefix + two-digit frame number + ".png", frames 00 … last.
std::vector<std::string> effectFrames(const std::string& prefix, int last) {
  std::vector<std::string> names;
  char digits[16];
  // The last number is included: a last of 15 gives sixteen names, effect00.png to effect15.png.
  for (int i = 0; i <= last; ++i) {
    std::snprintf(digits, sizeof digits, "%02d", i);
    names.push_back(prefix + digits + ".png");
  }
  return names;
}

// Numbers are not padded and both ends count: "circle2_", 0, 9 gives ten names, circle2_0.png to
// circle2_9.png.
std::vector<std::string> numberedFrames(const std::string& prefix, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(prefix + std::to_string(i) + ".png");
  return names;
}

// One animated overlay: its frame files, the seconds per frame and its place on the symbol. The
// fractions scale with the symbol and the offsets do not.
struct FrameEffect {
  const char* prefix;
  int last;
  float delay;
  // Where on the symbol (w, h its size): (w × fx + dx, h × fy + dy).
  float fx, dx, fy, dy;
};

constexpr FrameEffect kSymbol4{"s2-4/effect", 15, 0.06f, 0.5f, 0, 0.5f, 20};
constexpr FrameEffect kSymbol5{"s2-5/effect", 9, 0.06f, 0.5f, 0, 0.5f, -3};
// On a symbol 200 by 200 this lands at (100 - 1, 100 + 42) = (99, 142).
constexpr FrameEffect kSymbol6{"s2-6/effect", 12, 0.06f, 0.5f, -1, 0.5f, 42};
constexpr FrameEffect kSymbol8{"s4-8/effect", 13, 0.06f, 0.5f, 0, 0.5f, 0};
// Measured from the left and top edges instead of the centre: on a 200 by 200 symbol that is (15,
// 150).
constexpr FrameEffect kSymbolWild{"s4-wild/effect", 9, 0.06f, 0, 15, 1, -50};
constexpr FrameEffect kScatters2{"s2-scatter/effect", 12, 0.1f, 0.5f, -10, 0.5f, 160};
constexpr FrameEffect kScatters4{"s4-scatter/effect", 19, 0.06f, 0.5f, 0, 0.5f, 0};
constexpr FrameEffect kBonus4{"s4-bonus/effect", 24, 0.06f, 0.5f, 0, 0.5f, 20};

void addFrameEffect(void* target, const FrameEffect& e) {
  // The cast checks nothing, so the pointer must really be a Node; null is accepted and ignored.
  auto* node = static_cast<Node*>(target);
  if (!node) return;
  Sprite* sprite = Util::createSpriteWithAnimation(effectFrames(e.prefix, e.last), false, e.delay, true);
  if (!sprite) {
    logOnce(std::string("machine effect: no pictures for \"") + e.prefix + "\"");
    return;
  }
  const Size size = node->getContentSize();
  sprite->setPosition(size.width * e.fx + e.dx, size.height * e.fy + e.dy);
  node->addChild(sprite);
}

// The configurations are static, so the returned reference stays valid for callers that keep it.
const zanvik::wwBusterConf& burstOf(int gameId) {
  static const zanvik::wwBusterConf plain{"bust", "smoke", 16, 3, true, "sfx/symbol_bomb"};
  static const zanvik::wwBusterConf five{"bustex", "smokex", 7, 3, true, "sfx/symbol_bomb"};
  return gameId == 5 ? five : plain;
}

// Both machineAssets and buildMachineFrame ask this, which keeps the art listed in line with the
// frame drawn.
bool lit(int gameId) { return gameId == 1 || gameId == 3 || gameId == 7; }

}  // namespace

int machineStyle(int gameId) {
  const auto* info = zanvik::find_machine(gameId);
  // 0 stands for an unknown machine, and callers test for it, so no real style may have that
  // value.
  return info ? info->style : 0;
}

// For an unknown game it returns false and leaves conf as it was. Otherwise it clears the maps
// before filling them, so a configuration used for another game can be passed in again.
bool fillMachineConf(int gameId, zanvik::wwMachineConf& conf) {
  const auto* info = zanvik::find_machine(gameId);
  if (!info) {
    ::engine::log("machine look: no machine %d", gameId);
    return false;
  }
  const float H = kFIXED_HEIGHT;
  const bool dropDown = info->style == zanvik::kStyleDropDown;
  // The reels are anchored at their bottom left corner, so y is the lower edge: H - 840 with
  // height 740 puts the top edge 100 below H. Game 5 comes to 125 and the default to 130.
  switch (gameId) {
    case 1:
    case 3: conf.x = 380, conf.y = H - 840, conf.reel_size = {231, 740}; break;
    case 5: conf.x = 380, conf.y = H - 815, conf.reel_size = {231, 690}; break;
    case 7: conf.x = 470, conf.y = H - 840, conf.reel_size = {191, 740}; break;
    default: conf.x = 380, conf.y = H - 810, conf.reel_size = {230, 680}; break;
  }
  conf.gap = 5;
  conf.rows = info->rows;
  conf.reel_count = info->reels;
  conf.debug = conf.debug_symbol_rect = conf.debug_symbol_code = conf.debug_reel_rect = false;
  // Game 4 gives "s4-", so its code 3 is "s4-3.png".
  const std::string s = "s" + std::to_string(gameId) + "-";
  conf.pictures.clear();
  for (int code = 1; code <= 9; ++code) conf.pictures[code] = s + std::to_string(code) + ".png";
  // Names made at run time ("s4-wild.png"); the art check resolves them in the tests.
  const std::string png = ".png";
  conf.pictures[10] = s + "wild" + png;
  conf.pictures[11] = s + "scatter" + png;
  conf.pictures[12] = s + "bonus" + png;
  conf.anchors.clear();
  if (gameId == 2 || gameId == 6) conf.anchors[9] = "0.45,0.3";
  conf.symbol_callbacks.clear();
  // Codes 11 and 12, scatter and bonus, get no callback; showScattersEffect and showBonusEffect
  // handle those.
  for (int code = 1; code <= 10; ++code) {
    // The callback receives just the view, so the game id is captured to choose the right burst.
    if (dropDown) conf.symbol_callbacks[code] = [gameId](void* view) { onSymbolBurst(view, gameId); };
    else conf.symbol_callbacks[code] = onSymbolFlip;
  }
  // These replace entries made by the loop above and must come after it.
  if (gameId == 2) {
    conf.symbol_callbacks[4] = onSymbol4;
    conf.symbol_callbacks[5] = onSymbol5;
    conf.symbol_callbacks[6] = onSymbol6;
  } else if (gameId == 4) {
    conf.symbol_callbacks[8] = onSymbol8;
    conf.symbol_callbacks[10] = onSymbolWild;
  }
  conf.on_circle = nullptr;
  if (gameId == 2 || gameId == 6 || gameId == 9 || gameId == 10) conf.on_circle = onCircle;
  conf.buster = zanvik::wwBusterConf{};
  conf.special_codes.clear();
  if (dropDown) {
    conf.sound_stop = gameId == 5 ? "symbol_drop2" : "symbol_drop";
    conf.sound_stop_special = "symbol_drop_sp";
    // Left empty on drop-down machines, which makes machineAssets leave the speed-up sound out.
    conf.sound_speed_up.clear();
    // CCReelDropDown::dropAction tests for this count and lands the symbols with jumps instead of
    // a wobble.
    if (gameId == 5) conf.buster.pieceCount = 7;
  } else {
    conf.special_codes = {11, 12};
    conf.sound_stop = "symbol_roll";
    conf.sound_stop_special = "symbol_roll_sp";
    conf.sound_speed_up = "stop_speed";
  }
  return true;
}

// An unrecognized variant gets the style's ordinary view, and an unknown machine gets null, which
// the caller must handle. The drop-down views are autoreleased, so the caller has to add or retain
// the result.
zanvik::CCSlotMachine* createMachineView(int gameId, const std::string& variant) {
  switch (machineStyle(gameId)) {
    case zanvik::kStyleRollDown:
      if (variant == "one-row") return zanvik::CCSlotMachineRollDown1Row::create();
      return zanvik::CCSlotMachineRollDown::create();
    case zanvik::kStyleDropDown:
      if (variant == "two") return zanvik::CCSlotMachineDropDown2::create();
      return zanvik::CCSlotMachineDropDown::create();
    default: return nullptr;
  }
}

// Lists sheets, the frames found in them, loose picture files and sounds. An unknown game gives
// empty lists.
MachineAssets machineAssets(int gameId) {
  MachineAssets a;
  const int style = machineStyle(gameId);
  if (!style) return a;
  const bool dropDown = style == zanvik::kStyleDropDown;
  a.sheets = {std::to_string(gameId) + ".plist", dropDown ? (gameId == 5 ? "bustex.plist" : "bust.plist") : "circles2.plist"};
  zanvik::wwMachineConf conf;
  // The result can be ignored, as the style check above has already shown that the machine exists.
  fillMachineConf(gameId, conf);
  for (const auto& [code, name] : conf.pictures) a.frames.push_back(name);
  a.sounds = {conf.sound_stop, conf.sound_stop_special};
  if (!conf.sound_speed_up.empty()) a.sounds.push_back(conf.sound_speed_up);
  auto add = [](std::vector<std::string>& to, const std::vector<std::string>& names) { to.insert(to.end(), names.begin(), names.end()); };
  if (dropDown) {
    const auto& burst = burstOf(gameId);
    // Burst pieces and smoke are numbered from 1, unlike the circles, which start at 0.
    add(a.frames, numberedFrames(burst.piecePrefix, 1, burst.pieceCount));
    add(a.frames, numberedFrames(burst.smokePrefix, 1, burst.smokeCount));
    a.sounds.push_back(burst.sound);
  }
  if (conf.on_circle) add(a.frames, numberedFrames("circle2_", 0, 9));
  if (gameId == 2) {
    for (const auto* e : {&kSymbol4, &kSymbol5, &kSymbol6}) add(a.pictures, effectFrames(e->prefix, e->last));
  }
  if (gameId == 4) {
    for (const auto* e : {&kSymbol8, &kSymbolWild}) add(a.pictures, effectFrames(e->prefix, e->last));
  }
  // These two conditions mirror the ones in showScattersEffect and showBonusEffect and have to
  // change with them.
  if (gameId == 2 || gameId == 6) add(a.pictures, effectFrames(kScatters2.prefix, kScatters2.last));
  if (gameId == 4 || gameId == 8) {
    add(a.pictures, effectFrames(kScatters4.prefix, kScatters4.last));
    add(a.pictures, effectFrames(kBonus4.prefix, kBonus4.last));
  }
  if (lit(gameId)) {
    a.sheets.push_back("slots1_light.plist");
    add(a.frames, numberedFrames("slots1_light", 1, 8));
    add(a.pictures, {"slots_bg1_2a.png", "slots_bg1_2b.png", "slots_bg1_1a.png", "slots_bg1_1b.png", "slots_bg2_1a.png",
                     "slots1_lightholder.png"});
  } else {
    add(a.pictures, {"slot_bg2.png", "slots_bg2_1a.png"});
  }
  a.pictures.push_back("game_bg1.png");
  a.pictures.push_back("orbit-bg.png");
  a.pictures.push_back("orbit-front.png");
  a.pictures.push_back("orbit-back.png");
  return a;
}

// Carries on after a failure so that one call loads whatever it can and logs each sheet that
// failed. An unknown game has no sheets, so the result is true.
bool loadMachineSheets(int gameId) {
  bool all = true;
  for (const auto& sheet : machineAssets(gameId).sheets) {
    if (!SpriteFrameCache::shared().addSpriteFramesWithFile(sheet)) {
      ::engine::log("machine look: sprite sheet \"%s\" did not load", sheet.c_str());
      all = false;
    }
  }
  return all;
}

// ---- symbol effects

void onSymbolBurst(void* symbol, int gameId) {
  auto* view = static_cast<Node*>(symbol);
  // The burst is added beside the symbol, so it needs the parent. It also outlasts the symbol,
  // which removeMe takes out of the scene after a second.
  if (!view || !view->getParent()) return;
  auto* burst = zanvik::CCBuster::create(burstOf(gameId));
  burst->setPosition(view->getPosition());
  view->getParent()->addChild(burst);
  burst->start();
}

void onSymbolFlip(void* symbol) {
  auto* view = static_cast<Node*>(symbol);
  if (!view) return;
  // One turn of 1 s and a rest of 3 s, repeated every 4 s until the view's actions are stopped.
  view->runAction(RepeatForever::create(Sequence::create({OrbitCamera::create(1.0f, 0, 360), DelayTime::create(3.0f)})));
}

void onSymbol4(void* symbol) { addFrameEffect(symbol, kSymbol4); }
void onSymbol5(void* symbol) { addFrameEffect(symbol, kSymbol5); }
void onSymbol6(void* symbol) { addFrameEffect(symbol, kSymbol6); }
void onSymbol8(void* symbol) { addFrameEffect(symbol, kSymbol8); }
void onSymbolWild(void* symbol) { addFrameEffect(symbol, kSymbolWild); }

void onCircle(const std::vector<zanvik::wwPoint>& centres, void* layer, int) {
  auto* parent = static_cast<Node*>(layer);
  if (!parent) return;
  const auto names = numberedFrames("circle2_", 0, 9);
  for (const auto& c : centres) {
    Sprite* ring = Util::createSpriteWithAnimation(names, true, 0.15f, true);
    if (!ring) {
      logOnce("machine effect: no circle frames \"circle2_0.png\"");
      // All rings use the same frames, so once one cannot be made the rest are not tried.
      return;
    }
    // Stretches the ring upwards: one 120 across and 120 high is drawn 200 high.
    ring->setScale(1.0f, 1.6667f);
    ring->setPosition(c.x, c.y);
    parent->addChild(ring);
  }
}

// ---- scatter and bonus effects

void showScattersGlow(const std::vector<void*>& symbols) {
  for (void* s : symbols) {
    // Goes back through Node before Sprite, so the pointers must have been Nodes that are in fact
    // Sprites; null entries are skipped.
    auto* view = static_cast<Sprite*>(static_cast<Node*>(s));
    if (!view) continue;
    // A glow lives 0.3 + 0.1 = 0.4 s and a new one starts every 0.5 s, so they do not pile up. The
    // pulse has no end of its own.
    view->runAction(RepeatForever::create(Sequence::create(
        {CallFuncN::create([](Node* node) {
           auto* owner = static_cast<Sprite*>(node);
           // Read anew at each pulse, so the glow matches the picture the symbol shows at that
           // moment.
           SpriteFrame* frame = owner->getSpriteFrame();
           Sprite* glow = frame ? Sprite::createWithSpriteFrame(frame) : Sprite::create();
           glow->setBlendFunc(BlendFunc::additive());
           glow->setPosition(owner->getContentSize().width / 2, owner->getContentSize().height / 2);
           owner->addChild(glow);
           glow->runAction(Sequence::create(
               {Spawn::create({ScaleTo::create(0.3f, 1.2f), FadeOut::create(0.25f)}), DelayTime::create(0.1f), RemoveSelf::create()}));
         }),
         DelayTime::create(0.5f)})));
  }
}

void showScattersEffect2(const std::vector<void*>& symbols) {
  for (void* s : symbols) addFrameEffect(s, kScatters2);
}
void showScattersEffect4(const std::vector<void*>& symbols) {
  for (void* s : symbols) addFrameEffect(s, kScatters4);
}
void showBonusEffect4(const std::vector<void*>& symbols) {
  for (void* s : symbols) addFrameEffect(s, kBonus4);
}

void showScattersEffect(int gameId, const std::vector<void*>& symbols) {
  if (gameId == 2 || gameId == 6) showScattersEffect2(symbols);
  else if (gameId == 4 || gameId == 8) showScattersEffect4(symbols);
  else showScattersGlow(symbols);
}

void showBonusEffect(int gameId, const std::vector<void*>& symbols) {
  if (gameId == 4 || gameId == 8) showBonusEffect4(symbols);
}

// ---- frames

namespace {

// Never returns null: a missing file is logged and an empty sprite takes its place, so callers use
// the result unchecked.
Sprite* picture(Node* parent, const std::string& file, float x, float y) {
  Sprite* s = Sprite::create(file);
  if (!s) {
    logOnce("machine frame: no picture \"" + file + "\"");
    s = Sprite::create();
  }
  s->setPosition(x, y);
  parent->addChild(s);
  return s;
}

void addLight(Sprite* side, bool left) {
  const Size size = side->getContentSize();
  Sprite* light = nullptr;
  if (SpriteFrameCache::shared().getSpriteFrameByName("slots1_light1.png")) {
    light = Sprite::createWithSpriteFrameName("slots1_light1.png");
  } else {
    logOnce("machine frame: no sprite frame \"slots1_light1.png\"");
    light = Sprite::create();
  }
  light->setPosition(size.width / 2, size.height - 60);
  light->setOpacity(0);
  side->addChild(light);
  Animate* loop = Util::createBatchAnimation(1, 8, "slots1_light", 0.06f);
  // The right lamp starts 1.5 s after the left one, so the two do not blink in step.
  std::vector<FiniteTimeAction*> parts{DelayTime::create(left ? 2.0f : 3.5f), FadeIn::create(0.1f)};
  // The loop must survive the delay of 2 s or more before it runs, and the RefPtr in the callback
  // keeps it alive. Without a loop the light still fades in and stays on its first frame.
  if (loop) parts.push_back(CallFuncN::create([loop = RefPtr<Animate>(loop)](Node* node) { node->runAction(RepeatForever::create(loop.get())); }));
  light->runAction(Sequence::create(parts));
  picture(side, "slots1_lightholder.png", left ? size.width / 2 + 2 : size.width / 2, size.height - 180);
}

}  // namespace

void buildFrameWithLights(Node* layer, int gameId, const std::function<void()>& addView) {
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  picture(layer, "slots_bg1_2a.png", W / 2 - 363, H - 484);
  picture(layer, "slots_bg1_2b.png", W / 2 + 363, H - 484);
  // Added between the two groups of pictures, so the reels lie over the background and under the
  // frame's edges.
  if (addView) addView();
  Node* holder = Node::create();
  holder->setContentSize({1550, 884});
  holder->setAnchorPoint({0.5f, 0.5f});
  // The holder is 884 high and centred 442 below H, so its top edge meets H. The pictures added to
  // it use its own coordinates.
  holder->setPosition(W / 2, H - 442);
  layer->addChild(holder);
  picture(holder, "slots_bg1_1a.png", 776.5f, 834);
  picture(holder, "slots_bg1_1b.png", 775, 53);
  const bool seven = gameId == 7;
  // Game 7 has both sides 80 further in; the pair keeps its middle, as (150 + 1398) / 2 and (230 +
  // 1318) / 2 are both 774.
  Sprite* left = picture(holder, "slots_bg2_1a.png", seven ? 230.0f : 150.0f, 400);
  Sprite* right = picture(holder, "slots_bg2_1a.png", seven ? 1318.0f : 1398.0f, 400);
  right->setFlippedX(true);
  addLight(left, true);
  addLight(right, false);
}

void buildPlainFrame(Node* layer, const std::function<void()>& addView) {
  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  picture(layer, "slot_bg2.png", W / 2, H - 445.5f);
  // Same layering as the lit frame: background, reels, then the side pictures on top.
  if (addView) addView();
  picture(layer, "slots_bg2_1a.png", 333.5f, H - 484);
  Sprite* right = picture(layer, "slots_bg2_1a.png", 1580.5f, H - 484);
  right->setFlippedX(true);
}

// Whichever path is taken, addView runs once if given. An unknown machine still gets its view,
// without a frame, and false is returned.
bool buildMachineFrame(Node* layer, int gameId, const std::function<void()>& addView) {
  if (!machineStyle(gameId)) {
    ::engine::log("machine frame: no machine %d", gameId);
    if (addView) addView();
    return false;
  }
  if (lit(gameId)) buildFrameWithLights(layer, gameId, addView);
  else buildPlainFrame(layer, addView);
  return true;
}

}  // namespace reels
