#pragma once
// The bar across the top of the lobby (style 0), the chest game (style 0) and every machine
// (style 1): balances, avatar and the buttons whose actions the scene hands in.
#include <functional>
#include <memory>
#include <string>

#include "platform/scene.h"

class CCBMFontEx;
class CCSpriteX;

namespace engine {
class Sprite;
}

class Title : public engine::Layer {
 public:
  using Callback = std::function<void()>;
  static constexpr float kAvatarBox = 140.0f;

  static Title* create(int style);
  bool initWithStyle(int style);
  ~Title() override;
  const char* getKind() const override { return "Title"; }

  void setHomeCallback(Callback callback);
  void setOptCallback(Callback callback);
  void setBuyCoinsCallback(Callback callback);
  void setBuyGemsCallback(Callback callback);
  void setBoostCallback(Callback callback);
  void setPaytableCallback(Callback callback);
  void setAvatarCallback(Callback callback);

  void updateData(bool animate);
  // updateData(true) (and, withAvatar, downloadFBAvatar) for as long as this bar exists: the
  // refresh a lobby hands its store and panels, whose rewards may land after they closed or
  // after the lobby was left.
  Callback refresher(bool withAvatar = false) const;
  void updateAvatar(const std::string& picture, bool fromSheet);
  void downloadFBAvatar();

  int getStyle() const { return style_; }
  CCBMFontEx* getCoinCounter() const { return coins_; }
  CCBMFontEx* getGemCounter() const { return gems_; }
  CCSpriteX* getAvatar() const { return avatar_; }
  // go, setting, buy_coins, buy_gems (style 0); home, buy_coins, boost, info (style 1).
  engine::Node* getButton(const std::string& name) const;
  bool isAvatarLocked() const { return avatarLocked_; }

  // "lcavatar" when it names one of the twenty shipped avatars, else the default (one line).
  static std::string localAvatar();
  // A social identifier goes into an address and a cache key: decimal digits only.
  static bool isSocialId(const std::string& fbid);
  static std::string profilePictureUrl(const std::string& fbid);
  static bool isShippedAvatar(const std::string& name);

 private:
  engine::Sprite* addFrame(const std::string& frame, float x, float y, const std::string& name);
  CCBMFontEx* addCounter(float x, float y, const std::string& name);
  void press(const std::string& name, Callback callback, float hitFactor);

  int style_ = 0;
  CCBMFontEx* coins_ = nullptr;
  CCBMFontEx* gems_ = nullptr;
  CCSpriteX* avatar_ = nullptr;
  bool avatarLocked_ = false;
  // The ledger's purchase callback reaches the bar through this; cleared when the bar goes.
  std::shared_ptr<Title*> self_;
};
