#pragma once
// Advertising players: each asks the host to show one network's advertisement and reads the
// reply. A chain tries the networks in ascending order of their stored priority.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/node.h"
#include "platform/ref.h"

namespace ads::detail {
// What every player of one run of a chain shares: a run ends with at most one outcome.
struct ChainRun {
  uint64_t run = 0;
  bool settled = false;
};
}  // namespace ads::detail

class RewardVideoPlayerBase : public engine::Node {
 public:
  using Handler = std::function<void()>;
  using Chain = std::vector<engine::RefPtr<RewardVideoPlayerBase>>;

  // Releases the previous chain, builds Vungle, AdMob, Chartboost, Unity ordered by priority
  // (ties keep that order) and returns a copy of it; the caller plays the first.
  static Chain prepare(Handler success, Handler failure);
  static const Chain& currentChain();
  // Releases the current chain: its players' pending replies reach nothing.
  static void releaseChain();

  virtual void play() = 0;
  virtual std::string key() = 0;
  virtual int defaultPriority() const = 0;
  virtual const char* message() const = 0;

  RewardVideoPlayerBase* getNext() const { return next_; }
  int getPriority() const { return priority_; }
  bool isReleased() const { return !self_; }

 protected:
  RewardVideoPlayerBase();
  ~RewardVideoPlayerBase() override;
  // Sends the player's message with a reply handler that holds this player weakly.
  void sendRequest(Json::Value params = Json::Value());
  virtual void onReply(const Json::Value& reply) = 0;
  void goOn();
  void succeed();
  static void pauseMusic();
  static void resumeMusic();

 private:
  void detach();

  RewardVideoPlayerBase* next_ = nullptr;
  Handler success_;
  Handler failure_;
  int priority_ = 0;
  std::shared_ptr<RewardVideoPlayerBase*> self_;
  std::shared_ptr<ads::detail::ChainRun> run_;
  bool head_ = false;
  bool onTurn_ = false;
};

class RewardVideoVungle final : public RewardVideoPlayerBase {
 public:
  static RewardVideoVungle* create() { return engine::createAutoreleased<RewardVideoVungle>(); }
  void play() override;
  std::string key() override { return "rv_vungle"; }
  int defaultPriority() const override { return 3; }
  const char* message() const override { return "showVGVideo"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

class RewardVideoAdmob final : public RewardVideoPlayerBase {
 public:
  static RewardVideoAdmob* create() { return engine::createAutoreleased<RewardVideoAdmob>(); }
  void play() override;
  std::string key() override { return "rv_admob"; }
  int defaultPriority() const override { return 4; }
  const char* message() const override { return "showAdMobRewardVideo"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

class RewardVideoChartboost final : public RewardVideoPlayerBase {
 public:
  static RewardVideoChartboost* create() { return engine::createAutoreleased<RewardVideoChartboost>(); }
  void play() override;
  std::string key() override { return "rv_chartboost"; }
  int defaultPriority() const override { return 2; }
  const char* message() const override { return "showCBVideo"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

class RewardVideoUnity final : public RewardVideoPlayerBase {
 public:
  static RewardVideoUnity* create() { return engine::createAutoreleased<RewardVideoUnity>(); }
  void play() override;
  std::string key() override { return "rv_unityads"; }
  int defaultPriority() const override { return 1; }
  const char* message() const override { return "showUnityRVAD"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

class FullAdPlayerBase : public engine::Node {
 public:
  using Chain = std::vector<engine::RefPtr<FullAdPlayerBase>>;

  // Releases the previous chain, builds AdMob, Chartboost, Unity ordered by priority (ties:
  // Unity, Chartboost, AdMob) and plays the first at once.
  static void prepare(const std::string& location);
  static const Chain& currentChain();
  static void releaseChain();

  virtual void play() = 0;
  virtual std::string key() = 0;
  virtual int defaultPriority() const = 0;
  virtual const char* message() const = 0;

  FullAdPlayerBase* getNext() const { return next_; }
  int getPriority() const { return priority_; }
  const std::string& getLocation() const { return location_; }
  bool isReleased() const { return !self_; }

 protected:
  FullAdPlayerBase();
  ~FullAdPlayerBase() override;
  void sendRequest(Json::Value params = Json::Value());
  virtual void onReply(const Json::Value& reply) = 0;
  void next();  // the next player plays; after the last the chain ends
  void end();

 private:
  void detach();

  FullAdPlayerBase* next_ = nullptr;
  int priority_ = 0;
  std::string location_;
  std::shared_ptr<FullAdPlayerBase*> self_;
  std::shared_ptr<ads::detail::ChainRun> run_;
  bool head_ = false;
  bool onTurn_ = false;
};

class FullAdAdmob final : public FullAdPlayerBase {
 public:
  static FullAdAdmob* create() { return engine::createAutoreleased<FullAdAdmob>(); }
  void play() override;
  std::string key() override { return "fs_admob"; }
  int defaultPriority() const override { return 3; }
  const char* message() const override { return "showAdMobFullscreenAd"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

class FullAdChartboost final : public FullAdPlayerBase {
 public:
  static FullAdChartboost* create() { return engine::createAutoreleased<FullAdChartboost>(); }
  void play() override;
  std::string key() override { return "fs_chartboost"; }
  int defaultPriority() const override { return 2; }
  const char* message() const override { return "showCBADs"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

class FullAdUnity final : public FullAdPlayerBase {
 public:
  static FullAdUnity* create() { return engine::createAutoreleased<FullAdUnity>(); }
  void play() override;
  std::string key() override { return "fs_unityads"; }
  int defaultPriority() const override { return 1; }
  const char* message() const override { return "showUnityFSAD"; }

 protected:
  void onReply(const Json::Value& reply) override;
};

namespace ads {
// The reply's "status": an integer, or nothing when it is missing or not one (logged once by
// the caller's reading below).
std::optional<int> statusOf(const Json::Value& reply);
// "completedView" true or 1.
bool completedView(const Json::Value& reply);
}  // namespace ads
