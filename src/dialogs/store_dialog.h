#pragma once
// The in-app shop: coin and gem pages of six packs each, and now and then a rewarded video.
#include <functional>
#include <string>
#include <vector>

#include "ads/ad_players.h"
#include "dialogs/dialog_parts.h"
#include "ui/dialog_interface.h"

namespace engine {
class Sprite;
}

class StoreDialog : public DialogInterface {
 public:
  // page 1 shows the coins, any other value the gems.
  static StoreDialog* create(int page);
  const char* getKind() const override { return "StoreDialog"; }

  void layout(engine::Layer* content) override;
  virtual void setUserDataChangeCallback(std::function<void()> callback);

  void selectCoins(int row);
  void selectGems(int row);
  void showCoinsPage();
  void showGemsPage();
  void buyCoins();
  void buyGems();
  void playVideo();
  void close();

  // The video's outcome; static so that a reply after the store closed still pays.
  static void onVideoSuccess(std::weak_ptr<StoreDialog*> store);
  static void onVideoFailure();

  std::function<void()> userDataChangeCallback;
  engine::Layer* coinsPage = nullptr;
  engine::Layer* gemsPage = nullptr;
  engine::Sprite* coinsHighlight = nullptr;
  engine::Sprite* gemsHighlight = nullptr;
  int coinsSelection = 5;
  int gemsSelection = 5;
  int page = 1;
  std::vector<std::string> gemIdentifiers;
  std::vector<std::string> coinIdentifiers;

  engine::Node* videoButton() const { return videoButton_; }
  engine::Node* bubble() const { return bubble_; }

 protected:
  explicit StoreDialog(int p) : page(p), alive_(this) {}
  ~StoreDialog() override { alive_.kill(); }

 private:
  void buildPage(engine::Layer* pageLayer, const char* background, bool coins);
  void placeHighlights();

  engine::Node* videoButton_ = nullptr;
  engine::Node* bubble_ = nullptr;
  RewardVideoPlayerBase::Chain chain_;
  dialogs::Liveness<StoreDialog> alive_;
};
