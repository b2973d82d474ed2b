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
  // The opener's refresh. It runs after every reward, also one that lands after the panel
  // folded or went (a video watched to its end, a share confirmed late): the opener's callback
  // must hold what it refreshes weakly.
  virtual void setUserDataChangeCallback(std::function<void()> callback);
  virtual void _prepare() = 0;

  bool isFolding() const { return folding_; }
  DialogModal* modal() const { return modal_; }
  // A button of the panel by its frame name.
  engine::Node* button(const std::string& frame) const;

 protected:
  // A custom button from a sheet frame at (w / 2, h / 4 + dy); it does nothing while folding.
  engine::Node* addButton(const std::string& frame, float dy, std::function<void()> action);
  void addTitle(const std::string& frame, float dy);
  using Refresh = std::shared_ptr<std::function<void()>>;
  // Runs the opener's refresh, whether or not the panel is still there.
  static void refresh(const Refresh& callback);
  // What a reply handler keeps of the opener's refresh: it outlives the panel.
  Refresh refreshHandle() const { return userDataChange_; }

  Refresh userDataChange_ = std::make_shared<std::function<void()>>();

 private:
  DialogModal* modal_ = nullptr;
  bool folding_ = false;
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
  // The panel's own rewarded-video chain; another screen preparing one (the store opened over
  // the panel) releases it, and the next press prepares it again.
  void prepareVideo();

  RewardVideoPlayerBase::Chain chain_;
};

namespace panels {
// The lobby's opening: nothing when a panel of that kind is already a child of parent; else
// the panel at its place (anchor (0.5, 0), z -1, its tag), with the refresh, shown.
SharedPanel* open(engine::Node* parent, bool social, std::function<void()> refresh);
}  // namespace panels
