#pragma once
// The two panels that unfold from the bottom of the lobby: social (share, invite, connect)
// and more coins (more apps, a rewarded video, the chest game).
#include <functional>
#include <memory>
#include <string>

#include "ads/ad_players.h"
#include "platform/node.h"

class DialogModal;

class SharedPanel : public engine::Node {
 public:
  static constexpr int kSocialTag = 100;
  static constexpr int kMoreCoinsTag = 101;

  bool init() override;
  void setOpacity(uint8_t opacity) override;

  virtual void show();
  virtual void dismiss();
  virtual void setUserDataChangeCallback(std::function<void()> callback);
  virtual void _prepare() = 0;

  bool isFolding() const { return folding_; }
  DialogModal* modal() const { return modal_; }
  // A button of the panel by its frame name.
  engine::Node* button(const std::string& frame) const;

 protected:
  SharedPanel() : alive_(std::make_shared<SharedPanel*>(this)) {}
  ~SharedPanel() override { alive_.reset(); }
  // A custom button from a sheet frame at (w / 2, h / 4 + dy); it does nothing while folding.
  engine::Node* addButton(const std::string& frame, float dy, std::function<void()> action);
  void addTitle(const std::string& frame, float dy);
  // Runs the opener's refresh, unless the panel is gone or folding.
  static void refresh(const std::weak_ptr<SharedPanel*>& panel);
  std::weak_ptr<SharedPanel*> weak() const { return alive_; }

  std::function<void()> userDataChangeCallback_;

 private:
  DialogModal* modal_ = nullptr;
  bool folding_ = false;
  std::shared_ptr<SharedPanel*> alive_;
};

class FacebookPanel : public SharedPanel {
 public:
  static FacebookPanel* create() { return engine::createAutoreleased<FacebookPanel>(); }
  const char* getKind() const override { return "FacebookPanel"; }
  void _prepare() override;
  void share();
  void invite();
  void connect();

  static constexpr int64_t kShareReward = 10000;
  static constexpr int64_t kConnectReward = 50000;
};

class MoinCoinPanel : public SharedPanel {
 public:
  static MoinCoinPanel* create() { return engine::createAutoreleased<MoinCoinPanel>(); }
  const char* getKind() const override { return "MoinCoinPanel"; }
  void _prepare() override;
  void moreApps();
  void playVideo();
  void chest();

 private:
  RewardVideoPlayerBase::Chain chain_;
};

namespace panels {
// The lobby's opening: nothing when a panel of that kind is already a child of parent; else
// the panel at its place (anchor (0.5, 0), z -1, its tag), with the refresh, shown.
SharedPanel* open(engine::Node* parent, bool social, std::function<void()> refresh);
}  // namespace panels
