#pragma once
// Util: the game's static helpers, whole. The data half (numbers, text, screen, counters, sound,
// downloads) is UtilData ("data/util.h"); this header adds the toolkit's half (buttons, dialogs,
// visual effects, defined in this folder) and assembles the class every caller above uses.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/util.h"
#include "platform/geometry.h"

namespace engine {
class Action;
class ActionInterval;
class Animate;
class EventListenerTouchOneByOne;
class MenuItemSprite;
class Node;
class Ref;
class Sprite;
}  // namespace engine

class DialogModal;
struct ButtonConf;
struct ButtonConfSprite;
struct ButtonConfString;

class UtilUi : public UtilData {
 public:
  UtilUi() = delete;

  // ---- Buttons and dialogs (ui/util_buttons.cpp) ------------------------------------
  // Custom-button callbacks and press/release actions get the touched node.
  using NodeCallback = std::function<void(engine::Node*)>;
  using MenuCallback = std::function<void(engine::Ref*)>;

  // A sprite from a sheet frame (fromSheet) or a picture file; null when unknown.
  static engine::Sprite* create(const std::string& name, bool fromSheet);
  // A picture menu item whose selected and disabled images are the picture tinted (90, 90, 90).
  static engine::MenuItemSprite* cretaeMenuItem(const std::string& name, MenuCallback callback, bool fromSheet = false);
  template <class T>
  static engine::MenuItemSprite* cretaeMenuItem(T* target, const std::string& name, void (T::*method)(engine::Ref*),
                                                bool fromSheet = false) {
    return cretaeMenuItem(name, [target, method](engine::Ref* sender) { (target->*method)(sender); }, fromSheet);
  }

  // A swallowing one-touch listener that makes its node a button (see ui/README.md for the
  // hit rectangle). Empty press/release actions select the built-in squash and spring.
  static engine::EventListenerTouchOneByOne* createEvent(NodeCallback callback, float hitFactor, bool pressEffect,
                                                         NodeCallback pressAction, NodeCallback releaseAction);
  static engine::EventListenerTouchOneByOne* createEvent(const ButtonConf& conf);

  static engine::Sprite* cretaeMenuCustom(const std::string& name, NodeCallback callback, float hitFactor = 1.0f,
                                          DialogModal* modal = nullptr, bool fromSheet = false);
  // Replaces every listener already on node.
  static engine::Node* cretaeMenuCustom(engine::Node* node, NodeCallback callback, float hitFactor, DialogModal* modal,
                                        bool swallow, bool pressEffect);
  static engine::Sprite* cretaeMenuCustom(const std::string& name, NodeCallback callback, NodeCallback pressAction,
                                          NodeCallback releaseAction, float hitFactor, bool fromSheet);
  template <class T>
  static engine::Sprite* cretaeMenuCustom(T* target, const std::string& name, void (T::*method)(engine::Node*),
                                          bool fromSheet) {
    return cretaeMenuCustom(name, [target, method](engine::Node* node) { (target->*method)(node); }, 1.0f, nullptr,
                            fromSheet);
  }
  static engine::Node* createMenuCustom(const ButtonConfSprite& conf);
  static engine::Sprite* createMenuCustom(const ButtonConfString& conf);

  // After 0.1 s: the node's own listeners paused (and the node tinted grey) / resumed.
  static void disableButton(engine::Node* node, bool grey);
  static void enableButton(engine::Node* node);
  // The node and every ancestor visible.
  static bool isVisibleEx(const engine::Node* node);

  // ---- Visual effects (ui/util_effects.cpp); returned actions are not yet running -----
  static engine::Sprite* createSpriteWithAnimation(const std::vector<std::string>& names, bool fromSheet, float delay,
                                                   bool forever);
  // Frames prefix + i + ".png", i = first … last.
  static engine::Animate* createBatchAnimation(int first, int last, const std::string& prefix, float delay);
  static engine::ActionInterval* wave(float a, float b, float d);
  static engine::Action* waveForEver(float pause, float a, float b, float d);
  // 1.5 s along the coin (gem) path template mapped onto from → to; the node removes itself.
  static engine::ActionInterval* flyPathCoins(engine::Vec2 from, engine::Vec2 to, std::function<void()> done = {});
  static engine::ActionInterval* flyPathGems(engine::Vec2 from, engine::Vec2 to, std::function<void()> done = {});
  static void step2MuteMusic(engine::Node* node, float d);
  static engine::ActionInterval* createDelayFunc(float d, std::function<void()> fn);
  // a's position taken from a's parent's space into b's space.
  static engine::Vec2 convert1to2(const engine::Node* a, const engine::Node* b);

  // ---- Test builds (ui/util_test_menu.cpp) ------------------------------------------
  // The build option MZO_TEST_BUILD (off by default); tests may override it.
  static bool isTest();
  static void setTestOverride(int value);  // 0 off, 1 on, -1 back to the build's
  using TestEntry = std::pair<std::string, std::function<void()>>;
  // Replaces node's children with a vertical list of the entries, sorted by label.
  static void test(engine::Node* node, std::vector<TestEntry> entries);
};

class Util final : public UtilUi {
 public:
  Util() = delete;
};
