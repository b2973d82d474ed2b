#pragma once
// The loading screens: Loading (the shared picture, title, back key and timing), LoadingCFG
// (assets, remote configuration, device identifier, login, cloud read, hand-over to the lobby),
// and LoadingLobby / LoadingGame (pictures preloaded before the lobby or a machine).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/ref.h"
#include "platform/scene.h"

namespace engine {
class AssetsManager;
class ProgressTimer;
class Ref;
class Scene;
class Sprite;
}  // namespace engine

class Loading : public engine::Layer {
 public:
  static constexpr int kDialogTag = 1021;

  bool init() override;
  const char* getKind() const override { return "Loading"; }

  virtual void async(float dt);
  virtual void onComplete(float dt);
  virtual void _prepare();

  // A scene built like every other: a transparent canvas layer at the canvas offset holding the layer.
  static engine::Scene* sceneWith(Loading* layer, const std::string& name);

 protected:
  void onBackKey();
};

class LoadingCFG : public Loading {
 public:
  static LoadingCFG* create();
  ~LoadingCFG() override;
  const char* getKind() const override { return "LoadingCFG"; }

  void _prepare() override;
  void async(float dt) override;
  void onComplete(float dt) override;

  void getAssets();
  void getConfig();
  void getUUID();
  void isLogin();
  void login(int type);
  void waitForUserChoose();
  void readGameData();
  void getRoadUser();
  void showNetworkError();
  void updateProgressBar();

  void getConfigCallback(bool ok, const std::vector<uint8_t>& bytes);
  void getUUIDCallback(const Json::Value& reply);
  void isLoginCallback(Json::Value reply);
  void loginCallback(Json::Value reply);
  void readGameDataCallback(Json::Value reply);
  void saveGameDataCallback(const Json::Value& reply);
  static void getRoadUserCallback(const Json::Value& reply);

  float assetProgress() const { return assetProgress_; }
  float loginProgress() const { return loginProgress_; }

  // When the reply is an array: its element 0's member (with "status" 0). False when that
  // element or member is missing.
  static bool normalize(Json::Value& reply, const std::string& member);

 private:
  // Replies and downloads outlive the screen; each handler checks this first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  template <class F>
  auto guarded(F f);

  engine::Sprite* socialButton_ = nullptr;
  engine::Sprite* guestButton_ = nullptr;
  engine::Sprite* caption_ = nullptr;
  engine::ProgressTimer* bar_ = nullptr;
  engine::Sprite* barBackground_ = nullptr;
  std::shared_ptr<engine::AssetsManager> updater_;
  float assetProgress_ = 0;
  float loginProgress_ = 0;
  bool loginCheckSent_ = false;
  bool handedOver_ = false;
  bool networkErrorShown_ = false;
};

class LoadingPreload : public Loading {
 public:
  virtual std::vector<std::string> sfx();
  virtual std::vector<std::string> gfx();
  virtual void onAsyncImg(engine::Ref* texture);
  void async(float dt) override;
  size_t loadedCount() const { return loaded_; }

 protected:
  std::vector<std::string> pictures_;
  size_t loaded_ = 0;
  size_t next_ = 0;
  bool completing_ = false;
};

class LoadingLobby : public LoadingPreload {
 public:
  static LoadingLobby* create();
  static engine::Scene* scene();
  const char* getKind() const override { return "LoadingLobby"; }
  std::vector<std::string> gfx() override;
  void onComplete(float dt) override;
};

class LoadingGame : public LoadingPreload {
 public:
  static LoadingGame* create();
  static engine::Scene* scene();
  const char* getKind() const override { return "LoadingGame"; }
  void onComplete(float dt) override;
};
