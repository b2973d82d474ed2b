#include "data/data_center.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>

#include <json/writer.h>

#include "config/globals.h"
#include "data/products.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/ledger_audit.h"
#include "data/util.h"
#include "platform/game_thread.h"
#include "platform/log.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "services/parse.h"

namespace {

constexpr const char* kCreditedOrders = "purchase_orders";
constexpr const char* kPendingOrders = "purchase_pending";

// Byte for byte: the default writers turn bytes that are not UTF-8 into U+FFFD, and an order id
// read back would never match the same order delivered again.
std::string compactText(const Json::Value& v) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, v);
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Balances saturate instead of wrapping: a wrapped balance is lost coins.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    engine::log("ledger: %lld + %lld overflows; capped", static_cast<long long>(a), static_cast<long long>(b));
    // Addition overflows only when both operands have the same sign, so the sign of b tells which
    // end was passed: kMax + 1 stays kMax.
    return b > 0 ? kMax : kMin;
  }
  return r;
}

// strtoll leaves end at the start when it reads no digits. "12abc" therefore counts as a number,
// while "abc" and empty text don't, which keeps damaged text apart from a real 0.
bool holdsNumber(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  std::strtoll(s, &end, 10);
  return end != s;
}

// A cloud member holding an amount: decimal text as written, or a JSON number; none otherwise.
std::optional<int64_t> amountFrom(const Json::Value& v) {
  if (v.isString()) {
    if (!holdsNumber(v.asString())) return std::nullopt;
    return UtilData::atollEx(v.asString());
  }
  // An integral value that doesn't fit int64_t is above its range here, so it becomes kMax.
  if (v.isIntegral()) return v.isInt64() ? v.asInt64() : kMax;
  if (v.isDouble()) {
    double d = v.asDouble();
    // Casting a double outside the int64_t range is undefined, so the limits, set slightly inside
    // it, are tested first. Within them the fraction is dropped: 12.9 gives 12.
    if (d >= 9.2e18) return kMax;
    if (d <= -9.2e18) return kMin;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

// The first call also runs the constructor, which installs the "buy" pre-callback; until then no
// purchase can be credited.
DataCenter* DataCenter::sharedCenter() {
  static DataCenter* center = new DataCenter();  // lives until the process ends
  return center;
}

DataCenter::~DataCenter() = default;

DataCenter::DataCenter() {
  userDefault = UserDefaultSQL::getInstance();
  // The host reports a completed purchase on its own thread; crediting happens on the game
  // thread, queued ahead of the reply callback that the bridge queues right after this.
  Dispather::PRE_CALLBACKS.set("buy", [](const Json::Value& params) {
    const Json::Value& sku = params.isObject() ? params["sku"] : Json::Value::nullSingleton();
    // Read as text: a number is its digits (an unknown product, still logged); nothing else names one.
    std::string productId = sku.isString() || sku.isNumeric() ? sku.asString() : std::string();
    if (productId.empty()) {
      engine::log("ledger: \"buy\" reply without a product identifier; nothing credited");
      return;
    }
    const Json::Value& order = params["orderId"];
    std::string orderId = order.isString() ? order.asString() : std::string();
    if (!order.isNull() && !order.isString()) engine::log("ledger: \"orderId\" of a \"buy\" reply is not text; ignored");
    // The store's signed record of the order, which the backend checks before it is credited.
    std::string record = params["record"].isString() ? params["record"].asString() : std::string();
    std::string signature = params["signature"].isString() ? params["signature"].asString() : std::string();
    engine::runOnGameThread([productId, orderId, record, signature]() {
      DataCenter::sharedCenter()->purchaseSuccess(productId, orderId, record, signature);
    });
  });
  for (const auto& [suffix, amount] : products::kProductAmounts) products[kAPP_PACKAGE + std::string(suffix)] = amount;
  bets = {5, 10, 20, 30, 40, 50, 100, 200, 300, 400, 500, 1000, 2000, 3000, 4000, 5000, 10000};
  expBonus = {{10, 20},    {20, 40},     {30, 60},     {40, 120},    {50, 150},    {100, 300},
              {200, 600},  {300, 900},   {400, 1200},  {500, 1500},  {1000, 5000}, {2000, 10000},
              {3000, 15000}, {4000, 20000}, {5000, 25000}, {10000, 50000}};
  controlLevels();
}

engine::SettingsStore& DataCenter::settings() const { return UserDefaultSQL::store(); }

// The number of spins that a level is meant to last; controlLevels multiplies it by a bet to size
// the level.
int DataCenter::spins(int level) const {
  if (level <= 0) return 5;
  switch (level) {
    case 1: return 5;
    case 2: return 10;
    case 3: return 15;
    case 4: return 20;
    case 5: return 30;
    default: break;
  }
  // Level 6 gives 2 * 16 = 32. Level 20 gives 60 and reaches the cap, which rises to 80 from level
  // 50 and to 100 from level 100. The sum is widened to 64 bits so that a large level can't
  // overflow.
  int64_t v = 2LL * (static_cast<int64_t>(level) + 10);
  int64_t cap = level < 50 ? 60 : level < 100 ? 80 : 100;
  return static_cast<int>(std::min(v, cap));
}

// Returns an index into bets, not an amount: level 1 gives 3, a bet of 30. The highest result, 10,
// has to stay within bets.
int DataCenter::getMaxBetIndex(int n) const {
  if (n <= 0) return 1;
  if (n == 1) return 3;
  if (n <= 9) return 4;
  if (n <= 15) return 5;
  if (n <= 29) return 6;
  if (n <= 49) return 7;
  if (n <= 59) return 8;
  if (n <= 69) return 9;
  return 10;
}

// Builds the cumulative experience at which each level ends. Level 1 takes 5 spins * 30 = 150;
// level 2 adds 10 * 40 = 400 and so ends at 550.
void DataCenter::controlLevels() {
  levels.clear();
  int64_t total = 0;
  for (int level = 1; level <= 45; ++level) {
    total += static_cast<int64_t>(spins(level)) * bets[static_cast<size_t>(getMaxBetIndex(level))];
    levels[level] = total;
  }
}

// Levels outside the table end at 0. getLevelProgress relies on this for level 0, the lower edge
// of level 1.
int64_t DataCenter::levelEnd(int level) const {
  auto it = levels.find(level);
  return it == levels.end() ? 0 : it->second;
}

int64_t DataCenter::getXp(int level) const { return levelEnd(level); }

// The map is ordered by level, so the first end above xp is the current level. An end belongs to
// the next level: 149 is level 1, 150 is level 2.
int DataCenter::getLevel() const {
  for (const auto& [level, end] : levels)
    if (xp < end) return level;
  return 0;
}

bool DataCenter::isMaxLevel() const { return getLevel() > 44; }

void DataCenter::addXp(int64_t amount, bool save) { addXp(amount, save, nullptr); }

void DataCenter::addXp(int64_t amount, bool save, const char* reason) {
  // At the top level nothing is added, recorded or saved, even when save is true.
  if (isMaxLevel()) return;
  const int64_t before = xp;
  xp = saturatingAdd(xp, amount);
  // Stopping at the end of level 44 puts the player exactly at the start of level 45, the last one
  // in the table, so getLevel always finds a level above the current total.
  if (xp >= levelEnd(44)) xp = levelEnd(44);
  ledger::record("xp", reason, before, xp);
  if (save) _save();
}

// Style 1 multiplies the base bet by 5, other styles by 2: index 3 gives 150 or 60. An index
// outside the table gives 0.
int64_t DataCenter::getBet(int index, int style) const {
  if (index < 0 || static_cast<size_t>(index) >= bets.size()) return 0;
  return bets[static_cast<size_t>(index)] * (style == 1 ? 5 : 2);
}

// Reverses getBet for the same style. An unknown bet gives 0, which is also the index of the
// smallest bet, so callers can't tell the two apart.
int DataCenter::getBetIndex(int64_t bet, int style) const {
  for (size_t i = 0; i < bets.size(); ++i)
    if (getBet(static_cast<int>(i), style) == bet) return static_cast<int>(i);
  return 0;
}

void DataCenter::addChips(int64_t amount, bool save) { addChips(amount, save, nullptr); }
bool DataCenter::subChips(int64_t amount, bool save) { return subChips(amount, save, nullptr); }
void DataCenter::addGems(int64_t amount, bool save) { addGems(amount, save, nullptr); }
bool DataCenter::subGems(int64_t amount, bool save) { return subGems(amount, save, nullptr); }

void DataCenter::addChips(int64_t amount, bool save, const char* reason) {
  const int64_t before = chips;
  chips = saturatingAdd(chips, amount);
  ledger::record("chips", reason, before, chips);
  if (save) _save();
}

bool DataCenter::subChips(int64_t amount, bool save, const char* reason) {
  int64_t left;
  // A refused withdrawal leaves the balance, the audit record and the settings untouched. Spending
  // the exact balance is allowed and leaves 0.
  if (__builtin_sub_overflow(chips, amount, &left) || left < 0) return false;
  const int64_t before = chips;
  chips = left;
  ledger::record("chips", reason, before, chips);
  if (save) _save();
  return true;
}

void DataCenter::addGems(int64_t amount, bool save, const char* reason) {
  const int64_t before = gems;
  gems = saturatingAdd(gems, amount);
  ledger::record("gems", reason, before, gems);
  if (save) _save();
}

bool DataCenter::subGems(int64_t amount, bool save, const char* reason) {
  int64_t left;
  if (__builtin_sub_overflow(gems, amount, &left) || left < 0) return false;
  const int64_t before = gems;
  gems = left;
  ledger::record("gems", reason, before, gems);
  if (save) _save();
  return true;
}

void DataCenter::stageBalances() {
  userDefault->setStringForKey(keys::chips, UtilData::int2Str(chips));
  userDefault->setStringForKey(keys::exp, UtilData::int2Str(xp));
  userDefault->setStringForKey(keys::time, UtilData::int2Str(dailyBonusTime));
  userDefault->setStringForKey(keys::gems, UtilData::int2Str(gems));
  markUnsynced();  // durable in the same flush as the balances
}

void DataCenter::_save() {
  stageBalances();
  userDefault->flush();
  pfSaveGameData({});
}

// Each local save takes the next number, 41 becoming 42, and overwrites the previous mark. Without
// a signed-in userid the stored mark is empty, which counts as no mark.
int64_t DataCenter::markUnsynced() {
  std::string userid = userDefault->getStringForKey(keys::userid, "");
  int64_t revision = UtilData::atollEx(userDefault->getStringForKey(keys::unsyncedRevision, "")) + 1;
  userDefault->setStringForKey(keys::unsyncedUserid, userid);
  userDefault->setStringForKey(keys::unsyncedRevision, UtilData::int2Str(revision));
  return revision;
}

// Wraps a save's callback so that a reply with status 0 removes the mark if its revision is still
// current. When the reply to save 7 arrives after save 8, the mark stays. The caller's callback
// runs in either case, if there is one.
DataCenter::JsonCallback DataCenter::clearsUnsynced(int64_t revision, JsonCallback then) {
  return [this, revision, then](const Json::Value& reply) {
    bool saved = reply.isObject() && reply["status"].isIntegral() && reply["status"].asInt() == 0;
    // An older reply never clears a newer mark.
    if (saved && UtilData::atollEx(userDefault->getStringForKey(keys::unsyncedRevision, "")) == revision &&
        !userDefault->getStringForKey(keys::unsyncedUserid, "").empty()) {
      userDefault->setStringForKey(keys::unsyncedUserid, "");
      userDefault->flush();
    }
    if (then) then(reply);
  };
}

// The empty check keeps a missing userid from matching an empty mark.
bool DataCenter::hasUnsyncedFor(const std::string& userid) const {
  return !userid.empty() && userDefault->getStringForKey(keys::unsyncedUserid, "") == userid;
}

// Empty text leaves xp as it was; other values are held between 0 and the end of level 44, the
// same ceiling that addXp keeps.
void DataCenter::restoreXp(const std::string& text) {
  if (text.empty()) return;
  int64_t stored = UtilData::atollEx(text);
  if (stored < 0) stored = 0;
  if (stored > levelEnd(44)) stored = levelEnd(44);
  xp = stored;
}

void DataCenter::recordLoad(int64_t chipsBefore, int64_t gemsBefore, int64_t xpBefore) {
  ledger::record("chips", "load", chipsBefore, chips);
  ledger::record("gems", "load", gemsBefore, gems);
  ledger::record("xp", "load", xpBefore, xp);
}

void DataCenter::_read() {
  const int64_t chipsBefore = chips, gemsBefore = gems, xpBefore = xp;
  std::string chipsText = userDefault->getStringForKey(keys::chips, "");
  std::string expText = userDefault->getStringForKey(keys::exp, "");
  std::string gemsText = userDefault->getStringForKey(keys::gems, "");
  // No stored chips means a first launch, so the starting balances are set in memory; they reach
  // the settings with the first save.
  if (chipsText.empty()) {
    chips = 20000;
    gems = 10;
    xp = 0;
    dailyBonusTime = 0;
    newPlayer = true;
  } else {
    newPlayer = false;
    chips = UtilData::atollEx(chipsText);
    gems = UtilData::atollEx(gemsText);
    restoreXp(expText);
  }
  recordLoad(chipsBefore, gemsBefore, xpBefore);
  finishLoading();
}

namespace {
constexpr const char* kPendingWin = "pending_win";
}  // namespace

void DataCenter::holdWin(int64_t amount, const char* reason, int64_t gemsWon) {
  Json::Value pending(Json::objectValue);
  pending["chips"] = UtilData::int2Str(amount);
  if (gemsWon != 0) pending["gems"] = UtilData::int2Str(gemsWon);
  pending["reason"] = reason ? reason : "unspecified";
  pending["userid"] = userDefault->getStringForKey(keys::userid, "");
  Json::FastWriter writer;
  std::string text = writer.write(pending);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  userDefault->setStringForKey(kPendingWin, text);
}

void DataCenter::releaseWin() {
  if (!userDefault->getStringForKey(kPendingWin, "").empty()) userDefault->setStringForKey(kPendingWin, "");
}

int64_t DataCenter::heldWin() const {
  Json::Value pending = Dispather::parse(userDefault->getStringForKey(kPendingWin, ""));
  return pending.isObject() ? amountFrom(pending["chips"]).value_or(0) : 0;
}

void DataCenter::payPendingWin() {
  const std::string text = userDefault->getStringForKey(kPendingWin, "");
  if (text.empty()) return;
  Json::Value pending = Dispather::parse(text);
  releaseWin();
  const std::string userid = userDefault->getStringForKey(keys::userid, "");
  int64_t amount = -1, gemsWon = 0;
  if (pending.isObject()) {
    amount = amountFrom(pending["chips"]).value_or(-1);
    if (pending.isMember("gems")) gemsWon = amountFrom(pending["gems"]).value_or(-1);
  }
  if (amount < 0 || gemsWon < 0 || !pending["userid"].isString() || pending["userid"].asString() != userid) {
    engine::log("ledger: a pending win of another account or without an amount is dropped");
    userDefault->flush();
    return;
  }
  const std::string reason = pending["reason"].isString() ? pending["reason"].asString() : "unspecified";
  engine::log("ledger: the last game ended before its decided win was credited; %lld coins, %lld gems paid now",
              static_cast<long long>(amount), static_cast<long long>(gemsWon));
  if (gemsWon > 0) addGems(gemsWon, false, reason.c_str());
  addChips(amount, true, reason.c_str());
}

void DataCenter::finishLoading() {
  if (loaded_) return;
  loaded_ = true;
  payPendingWin();
  auto held = std::move(held_);
  held_.clear();
  // Orders the backend had not answered when the game last ran go to it again.
  Json::Value pending = Dispather::parse(userDefault->getStringForKey(kPendingOrders, ""));
  if (pending.isArray()) {
    for (const auto& o : pending) {
      if (!o.isObject()) continue;
      sendOrder({o["sku"].asString(), o["orderId"].asString(), o["record"].asString(), o["signature"].asString()},
                true);
    }
  }
  for (const auto& o : held) purchaseSuccess(o.productId, o.orderId, o.record, o.signature);
}

void DataCenter::readEx(const Json::Value& record) {
  std::string userid = userDefault->getStringForKey(keys::userid, "");
  if (hasUnsyncedFor(userid) && cloudIsNewerCopyOfThisDevice(record)) {
    // Saves reached the cloud that this device could not write (a full disk): its copy is newer.
    engine::log("ledger: the cloud holds a newer save of this device than its own store; the cloud's is taken");
    userDefault->setStringForKey(keys::unsyncedUserid, "");
  } else if (hasUnsyncedFor(userid)) {
    // This device holds progress the cloud has not confirmed: it wins, and the next save sends it.
    engine::log("ledger: local progress of this account is not yet in the cloud; it is kept and sent");
    _read();
    return;
  }
  if (!userDefault->getStringForKey(keys::unsyncedUserid, "").empty()) {
    engine::log("ledger: unsynced progress belonged to another account; the cloud record wins");
    userDefault->setStringForKey(keys::unsyncedUserid, "");
    userDefault->flush();
  }
  if (!record.isObject() || !record.isMember("chips")) {
    _read();
    return;
  }
  // A damaged or missing member must not take the player's balance with it: the local one,
  // written by the last save on this device, stands in for it.
  auto cloudOrLocal = [&](const char* name) -> int64_t {
    if (!record.isMember(name)) {
      engine::log("ledger: cloud record has no \"%s\"; the local balance is kept", name);
    } else if (auto amount = amountFrom(record[name])) {
      return *amount;
    } else {
      engine::log("ledger: cloud member \"%s\" is not an amount; the local balance is kept", name);
    }
    return UtilData::atollEx(userDefault->getStringForKey(name, ""));
  };
  const int64_t chipsBefore = chips, gemsBefore = gems, xpBefore = xp;
  chips = cloudOrLocal(keys::chips);
  gems = cloudOrLocal(keys::gems);
  newPlayer = false;
  // A record that carries the experience is a whole copy: its experience and stamps come with
  // it. An older one (balances only) leaves them local, as they always were.
  std::optional<int64_t> cloudXp = record.isMember("exp") ? amountFrom(record["exp"]) : std::nullopt;
  restoreXp(cloudXp ? UtilData::int2Str(*cloudXp) : userDefault->getStringForKey(keys::exp, ""));
  if (cloudXp) {
    adoptCloudStamps(record);
    userDefault->setStringForKey(keys::chips, UtilData::int2Str(chips));
    userDefault->setStringForKey(keys::gems, UtilData::int2Str(gems));
    userDefault->setStringForKey(keys::exp, UtilData::int2Str(xp));
    userDefault->flush();
  }
  recordLoad(chipsBefore, gemsBefore, xpBefore);
  const Json::Value& lastTask = record["last_task"];
  std::string lastTaskText = lastTask.isString() ? lastTask.asString() : std::string();
  if (readLastTask_) {
    readLastTask_(lastTaskText);
  } else {
    engine::log("ledger: no mission engine linked; cloud \"last_task\" not handed over");
  }
  finishLoading();
}

namespace {
// The stamps that travel with their credits; "dailyBonusTime2" goes as "<seconds>@<boot id>".
constexpr const char* kCloudStamps[] = {"dailyBonusTime1", "dailyBonusDay", "sbt"};
constexpr const char* kDailyBonusBoot = "dailyBonusBoot";
}  // namespace

std::string DataCenter::monotonicStampWithBoot() const {
  std::string stamp = userDefault->getStringForKey(keys::dailyBonusTime2, "");
  std::string boot = userDefault->getStringForKey(kDailyBonusBoot, "");
  return stamp.empty() || boot.empty() ? stamp : stamp + "@" + boot;
}

bool DataCenter::cloudIsNewerCopyOfThisDevice(const Json::Value& record) const {
  if (!record.isObject() || !record["device"].isString() || !record.isMember("rev")) return false;
  const std::string uuid = userDefault->getStringForKey(keys::uuid, "");
  if (uuid.empty() || record["device"].asString() != uuid) return false;
  std::optional<int64_t> rev = amountFrom(record["rev"]);
  return rev && *rev > UtilData::atollEx(userDefault->getStringForKey(keys::unsyncedRevision, ""));
}

void DataCenter::adoptCloudStamps(const Json::Value& record) {
  for (const char* stamp : kCloudStamps) {
    const Json::Value& v = record[stamp];
    if (v.isString() || v.isNumeric()) userDefault->setStringForKey(stamp, v.asString());
  }
  const Json::Value& t2 = record[keys::dailyBonusTime2];
  if (t2.isString() || t2.isNumeric()) {
    std::string text = t2.asString();
    size_t at = text.find('@');
    userDefault->setStringForKey(keys::dailyBonusTime2, text.substr(0, at));
    userDefault->setStringForKey(kDailyBonusBoot, at == std::string::npos ? "" : text.substr(at + 1));
  }
}

void DataCenter::pfSaveGameData(const JsonCallback& callback) {
  Json::Value params(Json::objectValue);
  params["chips"] = UtilData::int2Str(chips);
  params["gems"] = UtilData::int2Str(gems);
  params["tablename"] = "GameData";
  std::string userid = userDefault->getStringForKey(keys::userid, "");
  if (hasUnsyncedFor(userid)) {
    std::string lastTask = userDefault->getStringForKey(keys::lastTask, "");
    if (!lastTask.empty()) params["last_task"] = lastTask;  // the local mission goes up with the balances
  }
  int64_t revision = UtilData::atollEx(userDefault->getStringForKey(keys::unsyncedRevision, ""));
  // The whole copy, comparable with this device's: a relaunch takes one of them, never a mix.
  params["exp"] = UtilData::int2Str(xp);
  params["rev"] = UtilData::int2Str(revision);
  params["device"] = userDefault->getStringForKey(keys::uuid, "");
  for (const char* stamp : kCloudStamps) params[stamp] = userDefault->getStringForKey(stamp, "");
  params[keys::dailyBonusTime2] = monotonicStampWithBoot();
  Dispather::send("pf_save", params, clearsUnsynced(revision, callback), false);
}

void DataCenter::pfSaveUserData(const JsonCallback& callback) {
  Json::Value params(Json::objectValue);
  params["lcname"] = userDefault->getStringForKey(keys::lcname, kPARSE_DEFAULT_LCNAME);
  params["lcavatar"] = userDefault->getStringForKey(keys::lcavatar, kPARSE_DEFAULT_LCAVATAR);
  params["fbname"] = userDefault->getStringForKey(keys::fbname, "");
  params["fbid"] = userDefault->getStringForKey(keys::fbid, "");
  params["fblinked"] = userDefault->getIntegerForKey(keys::fblinked, 0);
  params["blocked"] = userDefault->getIntegerForKey(keys::blocked, 0);
  params["tablename"] = "user";
  // Without a linked mission engine the last task is sent as 0.
  params["ltid"] = lastTask_ ? lastTask_() : 0;
  Dispather::send("pf_save", params, callback, false);
}

// Copies only the listed members. One that is missing or of the wrong type leaves its local value
// alone and doesn't stop the others; a single flush at the end covers them all.
void DataCenter::readUserData(const Json::Value& record) {
  if (!record.isObject()) {
    engine::log("ledger: user record is not a JSON object; nothing copied");
    return;
  }
  for (const char* name : {keys::username, keys::lcname, keys::lcavatar, keys::fbname, keys::fbid}) {
    if (!record.isMember(name)) continue;
    const Json::Value& v = record[name];
    if (v.isString() || v.isNumeric() || v.isBool()) {
      userDefault->setStringForKey(name, v.asString());
    } else {
      engine::log("ledger: user record member \"%s\" is not text; skipped", name);
    }
  }
  for (const char* name : {keys::fblinked, keys::blocked}) {
    if (!record.isMember(name)) continue;
    const Json::Value& v = record[name];
    // The range test comes before asInt, which fails on a number that doesn't fit an int.
    if (v.isBool() || (v.isNumeric() && v.isConvertibleTo(Json::intValue))) {
      userDefault->setIntegerForKey(name, v.asInt());
    } else {
      engine::log("ledger: user record member \"%s\" is not an integer; skipped", name);
    }
  }
  userDefault->flush();
}


bool DataCenter::isOrderCredited(const std::string& orderId) const {
  Json::Value ids = Dispather::parse(userDefault->getStringForKey(kCreditedOrders, ""));
  // A list that is absent or isn't an array counts as no orders credited.
  if (!ids.isArray()) return false;
  for (const auto& id : ids)
    if (id.isString() && id.asString() == orderId) return true;
  return false;
}

bool DataCenter::canSell() const {
  const engine::SettingsStore& s = settings();
  // A store that writes keeps whatever account the purchase lands in.
  return s.isWritable() || (s.isPersisted(keys::userid) && s.isPersisted(keys::sessionToken));
}

bool DataCenter::isOrderPending(const std::string& orderId) const {
  Json::Value pending = Dispather::parse(userDefault->getStringForKey(kPendingOrders, ""));
  if (!pending.isArray()) return false;
  for (const auto& o : pending)
    if (o.isObject() && o["orderId"].isString() && o["orderId"].asString() == orderId) return true;
  return false;
}

void DataCenter::purchaseSuccess(const std::string& productId) { purchaseSuccess(productId, "", "", ""); }

void DataCenter::purchaseSuccess(const std::string& productId, const std::string& orderId) {
  purchaseSuccess(productId, orderId, "", "");
}

void DataCenter::purchaseSuccess(const std::string& productId, const std::string& orderId, const std::string& record,
                                 const std::string& signature) {
  // Saving now would write a balance of this purchase alone, locally and to the cloud.
  if (!loaded_) {
    engine::log("ledger: purchase of \"%s\" arrived before the balances were loaded; held", productId.c_str());
    held_.push_back({productId, orderId, record, signature});
    return;
  }
  if (!orderId.empty() && isOrderCredited(orderId)) {
    engine::log("ledger: order %s was credited already; nothing credited", orderId.c_str());
    return;
  }
  if (orderId.empty() || record.empty() || signature.empty()) {
    credit(productId, orderId, true);
    return;
  }
  if (isOrderPending(orderId)) {
    engine::log("ledger: order %s already awaits the backend", orderId.c_str());
    return;
  }
  Json::Value pending = Dispather::parse(userDefault->getStringForKey(kPendingOrders, ""));
  if (!pending.isArray()) pending = Json::Value(Json::arrayValue);
  Json::Value o(Json::objectValue);
  o["sku"] = productId;
  o["orderId"] = orderId;
  o["record"] = record;
  o["signature"] = signature;
  pending.append(o);
  userDefault->setStringForKey(kPendingOrders, compactText(pending));
  userDefault->flush();
  sendOrder({productId, orderId, record, signature}, false);
}

void DataCenter::sendOrder(const Order& order, bool resend) {
  Json::Value log(Json::objectValue);
  log["sku"] = order.productId;
  log["platform"] = kAPP_STORE;
  log["tablename"] = "purchase";
  log["orderId"] = order.orderId;
  log["record"] = order.record;
  log["signature"] = order.signature;
  nsparse::Parse::send("pf_log", log, [order, resend](const Json::Value& reply) {
    DataCenter* dc = DataCenter::sharedCenter();
    const bool accepted = reply.isObject() && reply["status"].isInt() && reply["status"].asInt() == 0;
    // A resend of an order the backend holds as this player's own: its first answer was lost.
    const bool heldAsOwn = resend && reply.isObject() && reply["code"].isInt() && reply["code"].asInt() == 137 &&
                           reply["own"].isBool() && reply["own"].asBool();
    if (accepted || heldAsOwn) {
      if (!dc->isOrderPending(order.orderId)) return;  // answered twice
      dc->dropPending(order.orderId);
      dc->credit(order.productId, order.orderId, false);
    } else if (reply.isObject() && reply["code"].isInt()) {
      engine::log("ledger: the backend refused order %s (code %d); nothing credited", order.orderId.c_str(),
                  reply["code"].asInt());
      dc->dropPending(order.orderId);
      dc->userDefault->flush();
    } else {
      engine::log("ledger: order %s has no answer from the backend; it is sent again at the next launch",
                  order.orderId.c_str());
    }
  }, true);
}

void DataCenter::dropPending(const std::string& orderId) {
  Json::Value pending = Dispather::parse(userDefault->getStringForKey(kPendingOrders, ""));
  Json::Value kept(Json::arrayValue);
  if (pending.isArray())
    for (const auto& o : pending)
      if (!(o.isObject() && o["orderId"].isString() && o["orderId"].asString() == orderId)) kept.append(o);
  userDefault->setStringForKey(kPendingOrders, kept.empty() ? std::string() : compactText(kept));
}

// The credit itself; the order id, the end of its wait and the balance go in one flush.
void DataCenter::credit(const std::string& productId, const std::string& orderId, bool log) {
  if (!orderId.empty()) {
    Json::Value ids = Dispather::parse(userDefault->getStringForKey(kCreditedOrders, ""));
    if (!ids.isArray()) ids = Json::Value(Json::arrayValue);
    ids.append(orderId);
    userDefault->setStringForKey(kCreditedOrders, compactText(ids));
  }
  // The big sale is marked bought whoever completes it: the dialog may be gone by now.
  if (productId == kAPP_PACKAGE + ".ss001") userDefault->setBoolForKey(kAPP_PACKAGE + ".ss001", true);
  auto it = products.find(productId);
  int64_t amount = it == products.end() ? 0 : it->second;
  if (it == products.end()) engine::log("ledger: purchase of unknown product \"%s\" credits 0", productId.c_str());
  if (productId.find("cp") != std::string::npos) {
    addChips(amount, true, "purchase");
  } else if (productId.find("bt") != std::string::npos) {
    addGems(amount, true, "purchase");
  } else if (productId.find("ss") != std::string::npos) {
    addChips(amount, true, "purchase");
  } else {
    userDefault->flush();
  }
  if (log) {  // an order the backend checked is logged already
    Json::Value row(Json::objectValue);
    row["sku"] = productId;
    row["platform"] = kAPP_STORE;
    row["tablename"] = "purchase";
    nsparse::Parse::send("pf_log", row, {}, false);
  }
  if (purchaseCallback) {
    auto callback = purchaseCallback;
    engine::runOnGameThread([callback, productId]() { callback(productId); });
  }
  pfSaveGameData({});
}

void DataCenter::setPurchaseCallback(std::function<void(const std::string&)> callback) {
  purchaseCallback = std::move(callback);
}

int64_t DataCenter::getXp() const { return xp; }
int64_t DataCenter::getDaliyBonusTime() const { return dailyBonusTime; }

// Saves every balance along with the time, and so starts a cloud save too.
void DataCenter::setDaliyBonusTime(int64_t t) {
  dailyBonusTime = t;
  _save();
}

// A bet that isn't in the table earns 0.
int64_t DataCenter::getExpBonus(int64_t bet) const {
  auto it = expBonus.find(bet);
  return it == expBonus.end() ? 0 : it->second;
}

void DataCenter::setExpBonus(int64_t bet) { currentExpBonus = getExpBonus(bet); }

float DataCenter::getLevelProgress() const {
  int level = getLevel();
  if (level <= 0) return 1.0f;
  // Progress runs from the end of the previous level to the end of this one. With 350 xp in level
  // 2 the edges are 150 and 550, so the result is 200 / 400 = 0.5.
  int64_t low = levelEnd(level - 1), high = levelEnd(level);
  if (high <= low) return 1.0f;
  float p = static_cast<float>(xp - low) / static_cast<float>(high - low);
  return std::clamp(p, 0.0f, 1.0f);
}

int64_t DataCenter::getDailyBonus(int day) const {
  if (day < 3) return 1000;
  if (day < 8) return 2000;
  if (day < 13) return 3000;
  if (day < 16) return 4000;
  if (day < 22) return 5000;
  if (day < 25) return 6000;
  return 7000;
}

// The step between two neighbouring days of getDailyBonus: 1000 at 3, 8, 13, 16, 22 and 25, and 0
// elsewhere.
int64_t DataCenter::getLevelupFreeBonus(int level) const { return getDailyBonus(level) - getDailyBonus(level - 1); }
int64_t DataCenter::getLevelupMaxbet(int) const { return 0; }

int64_t DataCenter::getLevelupMoneyRain(int level) const {
  int64_t low, high;
  if (level < 2) { low = 100; high = 150; }
  else if (level < 6) { low = 150; high = 200; }
  else if (level < 11) { low = 200; high = 300; }
  else if (level < 21) { low = 300; high = 500; }
  else if (level < 51) { low = 500; high = 1000; }
  else if (level < 101) { low = 1000; high = 2000; }
  else if (level < 201) { low = 2000; high = 3000; }
  else if (level < 301) { low = 3000; high = 4000; }
  else { low = 4000; high = 5000; }
  // The upper bound is never reached: level 1 gives 100 to 149.
  return low + lrand48() % (high - low);
}

// The sets don't overlap, so the order of the tests is free. Type 1 lists exactly the levels where
// getLevelupFreeBonus isn't 0, so the two must change together; levels in no set are type 2.
int DataCenter::getLevelupType(int level) const {
  static const std::set<int> type0 = {2, 5, 12, 14, 18, 21, 23, 27};
  static const std::set<int> type1 = {3, 8, 13, 16, 22, 25};
  static const std::set<int> type3 = {10, 20, 30, 40, 50, 70, 90, 110, 130, 150, 180, 210, 240, 270, 300};
  if (type0.count(level)) return 0;
  if (type1.count(level)) return 1;
  if (type3.count(level)) return 3;
  return 2;
}

int64_t DataCenter::getBonusByBet(int64_t bet) const {
  long r = lrand48() % 100;
  float u = static_cast<float>(drand48());
  // Of the hundred values of r, 31 give 0.5, 40 give 1.5, 20 give 2.5 and 9 give 3.5, and u adds a
  // fraction up to 1. A bet of 100 with r = 50 and u = 0.25 pays 175.
  float m = r > 90 ? 3.5f : r > 70 ? 2.5f : r <= 30 ? 0.5f : 1.5f;
  return static_cast<int64_t>(static_cast<float>(bet) * (m + u));
}

// Reading also writes the value back, so the starting 10000 is stored on first use.
int64_t DataCenter::getJackpot() {
  std::string text = userDefault->getStringForKey(keys::jackpot, "");
  int64_t jackpot = text.empty() ? 10000 : UtilData::atollEx(text);
  userDefault->setStringForKey(keys::jackpot, UtilData::int2Str(jackpot));
  return jackpot;
}

void DataCenter::addJackpot(int64_t amount) {
  std::string text = userDefault->getStringForKey(keys::jackpot, "");
  int64_t jackpot = saturatingAdd(text.empty() ? 10000 : UtilData::atollEx(text), amount);
  // The pot stops at 100000: 99950 plus 100 gives 100000.
  if (jackpot > 100000) jackpot = 100000;
  userDefault->setStringForKey(keys::jackpot, UtilData::int2Str(jackpot));
}

void DataCenter::resetJackpot() { userDefault->setStringForKey(keys::jackpot, "10000"); }

bool DataCenter::hasPurchased() { return userDefault->getBoolForKey(keys::purchase, false); }
bool DataCenter::hasFBConnected() { return userDefault->getBoolForKey(keys::fbconnect, false); }
void DataCenter::setFBConnect(bool b) {
  userDefault->setBoolForKey(keys::fbconnect, b);
  userDefault->flush();
}
bool DataCenter::hasFBInvited() { return userDefault->getBoolForKey(keys::fbinvite, false); }
void DataCenter::setFBInvite(bool b) {
  userDefault->setBoolForKey(keys::fbinvite, b);
  userDefault->flush();
}
bool DataCenter::hasTwitte() { return userDefault->getBoolForKey(keys::twitte, false); }
void DataCenter::setTwitted(bool b) {
  userDefault->setBoolForKey(keys::twitte, b);
  userDefault->flush();
}
bool DataCenter::hasEmailShare() { return userDefault->getBoolForKey(keys::emailshare, false); }
void DataCenter::setEmailShare(bool b) {
  userDefault->setBoolForKey(keys::emailshare, b);
  userDefault->flush();
}

// Sends all three amounts as text and keeps the xp it sent under ots as well.
void DataCenter::awsSaveUserdata() {
  Json::Value params(Json::objectValue);
  params["chips"] = UtilData::int2Str(chips);
  params["exp"] = UtilData::int2Str(xp);
  params["gems"] = UtilData::int2Str(gems);
  params["nbss"] = UtilData::int2Str(userDefault->getIntegerForKey(keys::nbss, 0));
  params["ots"] = UtilData::int2Str(xp);
  userDefault->setStringForKey(keys::ots, UtilData::int2Str(xp));
  Dispather::send("saveGameData", params);
}

// Kind 1 submits the chip balance, kind 2 the experience.
void DataCenter::submitScore(int kind) {
  Json::Value params(Json::objectValue);
  if (kind == 1) {
    params["leaderboard"] = "lb001";
    params["score"] = UtilData::int2Str(chips);
  } else if (kind == 2) {
    params["leaderboard"] = "lb002";
    params["score"] = UtilData::int2Str(xp);
  }
  Dispather::send("submitScore", params);
}

// Has to be called before readEx for the cloud's last_task to be handed over. Both functions may
// be empty, as their users test them first.
void DataCenter::setMissionLink(std::function<int()> lastTask, std::function<void(const std::string&)> readLastTask) {
  lastTask_ = std::move(lastTask);
  readLastTask_ = std::move(readLastTask);
}
