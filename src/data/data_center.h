#pragma once
// The player's ledger: coins (chips), gems, experience and level, bets and store products.
// Game thread only, except the "buy" pre-callback, which only queues work onto it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

class UserDefaultSQL;
namespace engine {
class SettingsStore;
}

class DataCenter {
 public:
  using JsonCallback = std::function<void(const Json::Value&)>;

  static DataCenter* sharedCenter();
  virtual ~DataCenter();

  // Levels and bets.
  int spins(int level) const;
  int getMaxBetIndex(int n) const;
  void controlLevels();
  int64_t getXp(int level) const;
  int getLevel() const;
  bool isMaxLevel() const;
  void addXp(int64_t amount, bool save);
  // Every change of a balance carries a reason for the audit (data/ledger_audit.h); the forms
  // without one take the innermost ledger::ReasonScope's.
  void addXp(int64_t amount, bool save, const char* reason);
  int64_t getBet(int index, int style) const;
  int getBetIndex(int64_t bet, int style) const;

  // Balances.
  void addChips(int64_t amount, bool save);
  bool subChips(int64_t amount, bool save);
  void addGems(int64_t amount, bool save);
  bool subGems(int64_t amount, bool save);
  void addChips(int64_t amount, bool save, const char* reason);
  bool subChips(int64_t amount, bool save, const char* reason);
  void addGems(int64_t amount, bool save, const char* reason);
  bool subGems(int64_t amount, bool save, const char* reason);

  // Persistence and cloud.
  void _save();
  // The balances written to the store and the record marked unsynced, without a flush: the
  // caller's next flush (a mission's, say) carries them with its own values.
  void stageBalances();
  void _read();
  void readEx(const Json::Value& record);
  void pfSaveGameData(const JsonCallback& callback);
  void pfSaveUserData(const JsonCallback& callback);
  void readUserData(const Json::Value& record);

  // The unsynced-record mark. Every local save of the game data marks the record unsynced for
  // the signed-in "userid" (the caller's flush makes the mark durable with the save); only the
  // success reply of the latest save clears it. While it stands, readEx keeps the local balances
  // and mission for that "userid". markUnsynced returns the new revision; clearsUnsynced wraps a
  // save's callback so that its success clears the mark of that revision only.
  int64_t markUnsynced();
  JsonCallback clearsUnsynced(int64_t revision, JsonCallback then = {});
  bool hasUnsyncedFor(const std::string& userid) const;

  // A spin's win, decided before a reel moves, saved with the spin's debit: `holdWin` writes it
  // as pending in memory (the caller's flush carries it), `releaseWin` drops it just before the
  // spin's own credit (whose flush clears it). A load pays a pending win that spin over never
  // credited (the process was killed), for the account that spun, in one flush.
  void holdWin(int64_t chips, const char* reason, int64_t gems = 0);
  void releaseWin();
  int64_t heldWin() const;

  // Purchases. An order id is credited once; a purchase that arrives before the balances are
  // loaded is held and credited right after loading.
  // An order that carries the store's signed record is credited only once the backend accepts
  // its log row; until it answers, the order waits in the setting "purchase_pending" (a
  // relaunch sends it again) and a refused one credits nothing.
  void purchaseSuccess(const std::string& productId);
  void purchaseSuccess(const std::string& productId, const std::string& orderId);
  void purchaseSuccess(const std::string& productId, const std::string& orderId, const std::string& record,
                       const std::string& signature);
  bool isLoaded() const { return loaded_; }
  // Whether a purchase now lands in an account a later launch finds: the signed-in account is on
  // the device's disk. False on a first launch in a folder that cannot be written.
  bool canSell() const;
  bool isOrderCredited(const std::string& orderId) const;
  bool isOrderPending(const std::string& orderId) const;
  size_t heldPurchases() const { return held_.size(); }
  // Back to "not loaded" (a new login loads the balances again; tests).
  void resetLoaded() { loaded_ = false; }
  void setPurchaseCallback(std::function<void(const std::string&)> callback);

  // Also offered.
  int64_t getXp() const;
  int64_t getDaliyBonusTime() const;
  void setDaliyBonusTime(int64_t t);
  int64_t getExpBonus(int64_t bet) const;
  void setExpBonus(int64_t bet);
  float getLevelProgress() const;
  int64_t getDailyBonus(int day) const;
  int64_t getLevelupFreeBonus(int level) const;
  int64_t getLevelupMaxbet(int level) const;
  int64_t getLevelupMoneyRain(int level) const;
  int getLevelupType(int level) const;
  int64_t getBonusByBet(int64_t bet) const;
  int64_t getJackpot();
  void addJackpot(int64_t amount);
  void resetJackpot();
  bool hasPurchased();
  bool hasFBConnected();
  void setFBConnect(bool b);
  bool hasFBInvited();
  void setFBInvite(bool b);
  bool hasTwitte();
  void setTwitted(bool b);
  bool hasEmailShare();
  void setEmailShare(bool b);
  void awsSaveUserdata();
  void submitScore(int kind);

  // The mission engine links above the ledger, so it plugs in here: the number of the current
  // mission (sent as "ltid") and the hand-over of the cloud record's "last_task" text.
  void setMissionLink(std::function<int()> lastTask, std::function<void(const std::string&)> readLastTask);

  std::map<int, int64_t> levels;
  std::vector<int64_t> bets;
  std::map<int64_t, int64_t> expBonus;
  int64_t currentExpBonus = 0;
  int64_t chips = 0;
  int64_t gems = 0;
  int64_t xp = 0;
  int64_t dailyBonusTime = 0;
  bool newPlayer = false;
  std::map<std::string, int64_t> products;
  std::function<void(const std::string&)> purchaseCallback;
  UserDefaultSQL* userDefault = nullptr;
  // The engine's settings, the same store UserDefaultSQL reaches.
  engine::SettingsStore& settings() const;

 private:
  DataCenter();
  int64_t levelEnd(int level) const;
  void restoreXp(const std::string& text);
  void recordLoad(int64_t chipsBefore, int64_t gemsBefore, int64_t xpBefore);
  void finishLoading();
  void payPendingWin();
  std::string monotonicStampWithBoot() const;
  // The cloud record is a save of this device ("device") newer than its unsynced mark ("rev").
  bool cloudIsNewerCopyOfThisDevice(const Json::Value& record) const;
  void adoptCloudStamps(const Json::Value& record);
  struct Order {
    std::string productId, orderId, record, signature;
  };
  void credit(const std::string& productId, const std::string& orderId, bool log);
  void sendOrder(const Order& order, bool resend);
  void dropPending(const std::string& orderId);

  bool loaded_ = false;
  std::vector<Order> held_;

  std::function<int()> lastTask_;
  std::function<void(const std::string&)> readLastTask_;
};
