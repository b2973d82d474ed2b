/*
 * Shows rewarded videos and full-screen advertisements by asking one network after another through
 * Dispather until a reply settles the chain. prepare() releases the previous chain, sorts new
 * players by stored priority, links them through next_ and gives them one shared ChainRun; each
 * kind of advertisement keeps its current chain in a function-local static. Playing the first
 * player starts a new run. A reply to that run reaches onReply(), which settles it, hands the turn
 * to the next player or leaves the chain waiting.
 */
#include "ads/ad_players.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/log.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"

namespace {

RewardVideoPlayerBase::Chain& rewardedChain() {
  static RewardVideoPlayerBase::Chain chain;
  return chain;
}
FullAdPlayerBase::Chain& fullScreenChain() {
  static FullAdPlayerBase::Chain chain;
  return chain;
}

// Handlers run from inside a reply callback, so an exception is logged here instead of unwinding
// into the dispatcher.
void runHandler(const std::function<void()>& handler, const char* what) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    engine::log("ads: the %s handler threw: %s", what, e.what());
  } catch (...) {
    engine::log("ads: the %s handler threw", what);
  }
}

template <class Player>
void stableByPriority(std::vector<engine::RefPtr<Player>>& chain) {
  // The lowest number plays first; the defaults give Unity 1, Chartboost 2, Vungle 3, AdMob 4 for
  // rewarded videos. Stability matters once a stored value makes a tie: with rv_admob stored as 1,
  // AdMob comes before Unity because prepare() appended it earlier.
  std::stable_sort(chain.begin(), chain.end(),
                   [](const engine::RefPtr<Player>& a, const engine::RefPtr<Player>& b) {
                     return a->getPriority() < b->getPriority();
                   });
}

// A status the host left out or did not send as an integer: one line, then the caller's reading.
std::optional<int> loggedStatus(const char* message, const Json::Value& reply) {
  auto status = ads::statusOf(reply);
  if (!status) engine::log("ads: reply to %s has no integer \"status\"", message);
  return status;
}

}  // namespace

namespace ads {

std::optional<int> statusOf(const Json::Value& reply) {
  if (!reply.isObject() || !reply.isMember("status")) return std::nullopt;
  const Json::Value& s = reply["status"];
  // A JSON true is refused here, and so is text such as "201"; a real with a whole value, 201.0,
  // passes and reads as 201.
  if (!s.isIntegral() || s.isBool()) return std::nullopt;
  if (s.isInt()) return s.asInt();
  return std::nullopt;  // beyond 32 bits: no vendor code
}

bool completedView(const Json::Value& reply) {
  if (!reply.isObject()) return false;
  const Json::Value& v = reply["completedView"];
  if (v.isBool()) return v.asBool();
  return v.isIntegral() && !v.isBool() && v.isInt() && v.asInt() == 1;
}

}  // namespace ads

// ---- Rewarded videos ---------------------------------------------------------------------

RewardVideoPlayerBase::RewardVideoPlayerBase()
    : self_(std::make_shared<RewardVideoPlayerBase*>(this)), run_(std::make_shared<ads::detail::ChainRun>()) {}

RewardVideoPlayerBase::~RewardVideoPlayerBase() = default;

const RewardVideoPlayerBase::Chain& RewardVideoPlayerBase::currentChain() { return rewardedChain(); }

// Resetting self_ makes the weak pointers in pending reply handlers expire. The raw next_ is
// cleared too, since a player that a caller still holds could outlive its successor.
void RewardVideoPlayerBase::detach() {
  self_.reset();
  next_ = nullptr;
  success_ = nullptr;
  failure_ = nullptr;
  onTurn_ = false;
}

void RewardVideoPlayerBase::releaseChain() {
  // The static is emptied before the players are detached, so code reached from the loop finds no
  // current chain; the local copy keeps the players alive meanwhile.
  Chain old;
  old.swap(rewardedChain());
  for (auto& player : old) player->detach();
}

// Each player gets both handlers, since only the replies show which one settles the run. If no
// player could be created, the returned chain is empty and neither handler runs.
RewardVideoPlayerBase::Chain RewardVideoPlayerBase::prepare(Handler success, Handler failure) {
  releaseChain();
  Chain chain;
  for (RewardVideoPlayerBase* p : std::initializer_list<RewardVideoPlayerBase*>{
           RewardVideoVungle::create(), RewardVideoAdmob::create(), RewardVideoChartboost::create(),
           RewardVideoUnity::create()}) {
    if (p) chain.emplace_back(p);
  }
  auto& store = UserDefaultSQL::store();
  for (auto& p : chain) p->priority_ = store.getInt(p->key(), p->defaultPriority());
  stableByPriority(chain);
  // A fresh object rather than a reset one: players of a released chain still point at the old one
  // and cannot disturb this chain's state.
  auto run = std::make_shared<ads::detail::ChainRun>();
  for (size_t i = 0; i < chain.size(); ++i) {
    auto& p = chain[i];
    p->success_ = success;
    p->failure_ = failure;
    // next_ does not own its player; the references in the stored chain keep it alive until
    // releaseChain() clears the link.
    p->next_ = i + 1 < chain.size() ? chain[i + 1].get() : nullptr;
    p->run_ = run;
    p->head_ = i == 0;
  }
  rewardedChain() = chain;
  return chain;
}

void RewardVideoPlayerBase::sendRequest(Json::Value params) {
  if (!self_) {
    engine::log("ads: %s was released; not played", message());
    return;
  }
  // The first player starts a new run of the chain; an outcome of an earlier run is over.
  if (head_) {
    ++run_->run;
    run_->settled = false;
  }
  onTurn_ = true;
  std::weak_ptr<RewardVideoPlayerBase*> weak = self_;
  // Captured by value to tell replies apart: when the first player is played again, run goes from
  // 1 to 2, and a late reply carrying 1 is dropped before onReply().
  uint64_t run = run_->run;
  Dispather::send(message(), std::move(params), [weak, run](const Json::Value& reply) {
    auto self = weak.lock();
    if (!self) return;
    RewardVideoPlayerBase* player = *self;
    if (player->run_->run != run) return;  // a reply to an earlier run
    player->onReply(reply);
  });
}

void RewardVideoPlayerBase::goOn() {
  if (!onTurn_ || run_->settled) return;  // a late reply from a network the chain has passed
  // The turn is given up before the next player starts, so a second failure reply from this
  // network cannot start that player twice.
  onTurn_ = false;
  if (next_) {
    next_->play();
    return;
  }
  run_->settled = true;
  // A copy, because the handler may prepare or release a chain, and detach() would then clear
  // failure_ while it is running.
  Handler failure = failure_;
  runHandler(failure, "failure");
}

void RewardVideoPlayerBase::succeed() {
  if (!onTurn_ || run_->settled) return;  // a completion delivered twice pays once
  run_->settled = true;
  onTurn_ = false;
  Handler success = success_;
  runHandler(success, "success");
}

void RewardVideoPlayerBase::pauseMusic() { UtilData::pauseBackMusic(); }
void RewardVideoPlayerBase::resumeMusic() { UtilData::resumeBackMusic(); }

void RewardVideoVungle::play() { sendRequest(); }
void RewardVideoVungle::onReply(const Json::Value& reply) {
  // An unreadable status becomes 0, which matches no branch, so the player keeps its turn and a
  // further reply can still settle the run.
  int status = loggedStatus(message(), reply).value_or(0);
  if (status == -1) {
    goOn();
  } else if (status == 201) {
    pauseMusic();
  } else if (status == 202) {
    resumeMusic();
    if (ads::completedView(reply)) succeed();
  }
}

void RewardVideoAdmob::play() { sendRequest(); }
void RewardVideoAdmob::onReply(const Json::Value& reply) {
  // Without a readable status nothing says the video was watched: the next network is tried.
  auto status = loggedStatus(message(), reply);
  if (status && *status == 0) succeed();
  else goOn();
}

void RewardVideoChartboost::play() { sendRequest(); }
void RewardVideoChartboost::onReply(const Json::Value& reply) {
  auto status = loggedStatus(message(), reply);
  if (status && *status == 0) succeed();
  else goOn();
}

void RewardVideoUnity::play() { sendRequest(); }
// Unlike Vungle, the reward has its own status: 200 pays, while 202 only resumes the music. A 202
// that follows the payment still gets through, since succeed() leaves the run number alone.
void RewardVideoUnity::onReply(const Json::Value& reply) {
  int status = loggedStatus(message(), reply).value_or(0);
  if (status == -1) goOn();
  else if (status == 201) pauseMusic();
  else if (status == 202) resumeMusic();
  else if (status == 200) succeed();
}

// ---- Full-screen advertisements -------------------------------------------------------------

FullAdPlayerBase::FullAdPlayerBase()
    : self_(std::make_shared<FullAdPlayerBase*>(this)), run_(std::make_shared<ads::detail::ChainRun>()) {}

FullAdPlayerBase::~FullAdPlayerBase() = default;

const FullAdPlayerBase::Chain& FullAdPlayerBase::currentChain() { return fullScreenChain(); }

void FullAdPlayerBase::detach() {
  self_.reset();
  next_ = nullptr;
  onTurn_ = false;
}

void FullAdPlayerBase::releaseChain() {
  Chain old;
  old.swap(fullScreenChain());
  for (auto& player : old) player->detach();
}

// Works as the rewarded chain does, but without handlers, so the end of the chain is reported to
// nobody.
void FullAdPlayerBase::prepare(const std::string& location) {
  releaseChain();
  FullAdPlayerBase* admob = FullAdAdmob::create();
  FullAdPlayerBase* chartboost = FullAdChartboost::create();
  FullAdPlayerBase* unity = FullAdUnity::create();
  Chain chain;
  // Appended in the order that equal priorities keep.
  for (FullAdPlayerBase* p : {unity, chartboost, admob})
    if (p) chain.emplace_back(p);
  auto& store = UserDefaultSQL::store();
  for (auto& p : chain) p->priority_ = store.getInt(p->key(), p->defaultPriority());
  stableByPriority(chain);
  auto run = std::make_shared<ads::detail::ChainRun>();
  for (size_t i = 0; i < chain.size(); ++i) {
    auto& p = chain[i];
    p->location_ = location;
    p->next_ = i + 1 < chain.size() ? chain[i + 1].get() : nullptr;
    p->run_ = run;
    p->head_ = i == 0;
  }
  fullScreenChain() = chain;
  if (!chain.empty()) chain.front()->play();
}

void FullAdPlayerBase::sendRequest(Json::Value params) {
  if (!self_) {
    engine::log("ads: %s was released; not played", message());
    return;
  }
  if (head_) {
    ++run_->run;
    run_->settled = false;
  }
  onTurn_ = true;
  std::weak_ptr<FullAdPlayerBase*> weak = self_;
  uint64_t run = run_->run;
  Dispather::send(message(), std::move(params), [weak, run](const Json::Value& reply) {
    auto self = weak.lock();
    if (!self) return;
    FullAdPlayerBase* player = *self;
    if (player->run_->run != run) return;
    player->onReply(reply);
  });
}

void FullAdPlayerBase::next() {
  if (!onTurn_ || run_->settled) return;
  onTurn_ = false;
  if (next_) {
    next_->play();
    return;
  }
  run_->settled = true;
}

void FullAdPlayerBase::end() {
  if (!onTurn_ || run_->settled) return;
  onTurn_ = false;
  run_->settled = true;
}

void FullAdAdmob::play() { sendRequest(); }
void FullAdAdmob::onReply(const Json::Value& reply) {
  // The default of 0 makes an unreadable status end the chain here, whereas the rewarded AdMob
  // player moves on.
  if (loggedStatus(message(), reply).value_or(0) != 0) next();
  else end();
}

void FullAdChartboost::play() {
  Json::Value params(Json::objectValue);
  params["location"] = getLocation();
  sendRequest(params);
}
// Whatever the reply says, the chain moves on; with the default priorities AdMob follows.
void FullAdChartboost::onReply(const Json::Value&) { next(); }

void FullAdUnity::play() { sendRequest(); }
void FullAdUnity::onReply(const Json::Value& reply) {
  if (loggedStatus(message(), reply).value_or(0) != 0) next();
  else end();
}
