#pragma once
// The spin control: one node showing one of four faces (normal, auto, stop, free-spin badge
// with its counter). It switches faces and reports taps; the play scene decides what they do.
#include <functional>
#include <string>

#include "platform/node.h"

namespace engine {
class Menu;
class MenuItemSprite;
class Sprite;
}  // namespace engine
class CCMenuItemEx;
class CCBMFontEx;

struct wwCCSpinConf {
  using Callback = std::function<void(engine::Ref* sender)>;
  std::string normalPicture;
  std::string autoPicture;
  std::string stopPicture;
  std::string freePicture;
  std::string counterFont;
  bool fromSpriteFrames = false;
  bool hasStopButton = true;
  Callback onSpin;
  Callback onSpinLong;
  Callback onLongTouchBegins;
  Callback onAuto;
  Callback onStop;
};

class CCSpin : public engine::Node {
 public:
  static constexpr float kAutoEnableDelay = 2.0f;

  static CCSpin* create();
  bool init() override;
  const char* getKind() const override { return "CCSpin"; }
  void describe(Json::Value& out) const override;

  // Builds the faces and ends with change2Status(1). False when a picture is missing.
  bool prepare(const wwCCSpinConf& conf);
  // Stored at once; the faces follow one action step later.
  void change2Status(int status);
  int getStatus() const { return status_; }
  // The status whose faces are on show.
  int getAppliedStatus() const { return applied_; }
  void onFreeSpin(int n);

  void menuNor(engine::Ref* sender);
  void menuNorLong(engine::Ref* sender);
  void menuAuto(engine::Ref* sender);
  void menuStop(engine::Ref* sender);
  void _enableAutoSpinBtn(float dt);

  CCMenuItemEx* getNormalButton() const { return normal_; }
  engine::MenuItemSprite* getAutoButton() const { return auto_; }
  engine::MenuItemSprite* getStopButton() const { return stop_; }
  engine::Sprite* getFreeBadge() const { return badge_; }
  CCBMFontEx* getCounter() const { return counter_; }
  engine::Menu* getMenu() const { return menu_; }
  const wwCCSpinConf& getConf() const { return conf_; }

 private:
  void apply(int status);
  void pulse(engine::Node* face);

  wwCCSpinConf conf_;
  int status_ = 0;
  int applied_ = 0;
  // The current press of the normal button has been held: its release is no tap.
  bool heldThisPress_ = false;
  engine::Menu* menu_ = nullptr;
  CCMenuItemEx* normal_ = nullptr;
  engine::MenuItemSprite* auto_ = nullptr;
  engine::MenuItemSprite* stop_ = nullptr;
  engine::Sprite* badge_ = nullptr;
  CCBMFontEx* counter_ = nullptr;
};
