/*
 * Names keys of the settings store as constants, with small functions for keys that carry a number
 * or the package name, and tells whether a given string is one of them. Callers hand the constants
 * or function results to the store; isRegistered compares a string with kFixed first and then
 * tests the shapes the functions make. These parts must change together: a constant left out of
 * kFixed, or a function whose shape isn't tested, would be reported as free for other names.
 * Changing the text of a key cuts it off from values saved under the old text.
 */
#pragma once
// Every key of the settings store, in one place. Both doors (the engine's SettingsStore and
// UserDefaultSQL) reach the same store, so a key spelt here is the key on disk.
#include <string>

#include "config/globals.h"

namespace keys {

// Start-up, configuration and loading.
inline constexpr const char* pluginsJson = "plugins.json";
// tasksJson(3) gives "tasks3.json". isRegistered tests for this prefix, digits and ending, so a
// change of shape has to be made there too.
inline std::string tasksJson(int n) { return std::string("tasks").append(std::to_string(n)).append(".json"); }  // 1 … 10
inline constexpr const char* isbg = "isbg";
inline constexpr const char* httpsrv = "httpsrv";
inline constexpr const char* parseServer = "parse_server";
inline constexpr const char* serverMsg = "server_msg";
inline constexpr const char* serverStatus = "server_status";
inline constexpr const char* pausead = "pausead";
inline constexpr const char* bgamead = "bgamead";
inline constexpr const char* freespinad = "freespinad";
inline constexpr const char* storevideo = "storevideo";
inline constexpr const char* startad = "startad";
inline constexpr const char* missionad = "missionad";
inline constexpr const char* bigsalerate = "bigsalerate";
inline constexpr const char* fsAdmob = "fs_admob";
inline constexpr const char* fsUnityads = "fs_unityads";
inline constexpr const char* fsChartboost = "fs_chartboost";
inline constexpr const char* rvAdmob = "rv_admob";
inline constexpr const char* rvChartboost = "rv_chartboost";
inline constexpr const char* rvUnityads = "rv_unityads";
inline constexpr const char* rvVungle = "rv_vungle";
inline constexpr const char* videoRewards = "video_rewards";
inline constexpr const char* samsung = "samsung";
inline constexpr const char* amazon = "amazon";
inline constexpr const char* getUUIDCallback = "getUUIDCallback";
inline constexpr const char* getConfigCallback = "getConfigCallback";
inline constexpr const char* getAssetsCallback = "getAssetsCallback";
inline constexpr const char* saveGameDataCallback = "saveGameDataCallback";
inline constexpr const char* uuid = "uuid";
inline constexpr const char* lobbyid = "lobbyid";
inline constexpr const char* gameid = "gameid";
inline constexpr const char* searchPath = "SEARCH_PATH";

// Player ledger and identity.
inline constexpr const char* chips = "chips";
// Like chips, this names both the local value and the member of the cloud record, so one spelling
// serves both.
inline constexpr const char* gems = "gems";
// Holds DataCenter's xp as text. It is restored from this device even when chips and gems come
// from the cloud.
inline constexpr const char* exp = "exp";
// Holds DataCenter's dailyBonusTime, written with the balances at each _save.
inline constexpr const char* time = "time";
inline constexpr const char* jackpot = "jackpot";
// This name and lcname, lcavatar, fbname and fbid are also member names of the cloud user record,
// which readUserData copies under the same key.
inline constexpr const char* username = "username";
inline constexpr const char* lcname = "lcname";
inline constexpr const char* lcavatar = "lcavatar";
inline constexpr const char* fbname = "fbname";
inline constexpr const char* fbid = "fbid";
inline constexpr const char* lcavatarOld = "lcavatar_old";
// Kept as an integer, like blocked; readUserData turns a JSON true into 1.
inline constexpr const char* fblinked = "fblinked";
inline constexpr const char* blocked = "blocked";
inline constexpr const char* userid = "userid";
inline constexpr const char* sessionToken = "sessionToken";
inline constexpr const char* fbRoaders = "fb_roaders";
inline constexpr const char* purchase = "purchase";
inline constexpr const char* fbconnect = "fbconnect";
inline constexpr const char* fbinvite = "fbinvite";
inline constexpr const char* twitte = "twitte";
inline constexpr const char* emailshare = "emailshare";
inline constexpr const char* nbss = "nbss";
inline constexpr const char* ots = "ots";
inline constexpr const char* transfers = "transfers";
// Progress saved on this device and not yet confirmed by the cloud: the account it belongs to
// and the revision of the latest local save (only that save's success clears the mark).
inline constexpr const char* unsyncedUserid = "unsynced_userid";
// A counter that rises by one with each local save and is left standing when the mark is cleared,
// so a late reply can't match a newer save.
inline constexpr const char* unsyncedRevision = "unsynced_rev";

// Missions.
inline constexpr const char* lastTask = "last_task";
// taskRecord(12) gives "t12", the second shape that isRegistered recognises by its digits.
inline std::string taskRecord(int mission) { return std::string("t").append(std::to_string(mission)); }
inline constexpr const char* rewardsJson = "rewards.json";
inline constexpr const char* taskid = "taskid";
inline constexpr const char* missionComplete = "mission_complete";
inline constexpr const char* showTaskOver = "show_task_over";

// Timed counters, options and utilities.
inline constexpr const char* reboots = "reboots";
inline constexpr const char* rateCounter = "rate_counter";
inline constexpr const char* rateBool = "rate_bool";
inline constexpr const char* dailyBonusTime1 = "dailyBonusTime1";
inline constexpr const char* dailyBonusTime2 = "dailyBonusTime2";
inline constexpr const char* dailyBonusDay = "dailyBonusDay";
inline constexpr const char* soundOn = "sound_on";
inline constexpr const char* musicOn = "music_on";
inline constexpr const char* notifyOn = "notify_on";
inline constexpr const char* sti = "sti";
inline constexpr const char* promRate = "prom_rate";
inline constexpr const char* promImgurl = "prom_imgurl";
inline constexpr const char* promImgmd5 = "prom_imgmd5";
inline constexpr const char* promDsturl = "prom_dsturl";
inline constexpr const char* promPkgid = "prom_pkgid";

// Machines, mini-games and panels.
inline constexpr const char* totalbet = "totalbet";
inline constexpr const char* winCoins = "win_coins";
inline constexpr const char* backFromBonus = "back_from_bonus";
inline constexpr const char* cgameTrys = "cgame_trys";
inline constexpr const char* starCounter = "STAR_COUNTER";
inline constexpr const char* cgParamLobby = "cg_param_lobby";
inline constexpr const char* plpx = "plpx";
inline constexpr const char* pauseAds = "pause_ads";
inline constexpr const char* bubleTips = "buble_tips";
// The same text as the big sale's product identifier, which purchaseSuccess sets to true. It is a
// function because the package name is a std::string and can't be part of a constexpr key.
inline std::string specialSaleBought() { return std::string(kAPP_PACKAGE).append(".ss001"); }
inline constexpr const char* fbshare = "fbshare";
// Differs from fbinvite only in one capital letter, yet the two are separate keys: isRegistered
// compares with regard to case.
inline constexpr const char* fbInviteReward = "fbInvite";

// Every fixed key above; keys made by the functions above are recognised by isRegistered.
inline constexpr const char* const kFixed[] = {
    pluginsJson, isbg, httpsrv, parseServer, serverMsg, serverStatus,
    pausead, bgamead, freespinad, storevideo, startad, missionad,
    bigsalerate, fsAdmob, fsUnityads, fsChartboost, rvAdmob, rvChartboost,
    rvUnityads, rvVungle, videoRewards, samsung, amazon, getUUIDCallback,
    getConfigCallback, getAssetsCallback, saveGameDataCallback, uuid, lobbyid, gameid,
    searchPath, chips, gems, exp, time, jackpot,
    username, lcname, lcavatar, fbname, fbid, lcavatarOld,
    fblinked, blocked, userid, sessionToken, fbRoaders, purchase,
    fbconnect, fbinvite, twitte, emailshare, nbss, ots,
    transfers, lastTask, rewardsJson, taskid, missionComplete, showTaskOver,
    reboots, rateCounter, rateBool, dailyBonusTime1, dailyBonusTime2, dailyBonusDay,
    soundOn, musicOn, notifyOn, sti, promRate, promImgurl,
    promImgmd5, promDsturl, promPkgid, totalbet, winCoins, backFromBonus,
    cgameTrys, starCounter, cgParamLobby, plpx, pauseAds, bubleTips,
    fbshare, fbInviteReward, unsyncedUserid, unsyncedRevision};

// True when key is one of the registry's keys (names that share the store, such as cached
// picture names, must never take one of them).
inline bool isRegistered(const std::string& key) {
  // The comparison is on text, since key is a std::string; comparing two plain pointers would test
  // addresses instead.
  for (const char* k : kFixed)
    if (key == k) return true;
  auto digitsBetween = [&](size_t from, size_t to) {
    // An empty range is refused, so a key without digits never passes as a numbered one.
    if (to <= from || to > key.size()) return false;
    for (size_t i = from; i < to; ++i)
      if (key[i] < '0' || key[i] > '9') return false;
    return true;
  };
  // "tasks" and ".json" take ten characters, so a longer key has room for at least one digit. For
  // "tasks7.json" the range is 5 to 6, the single "7". Numbers above 10 are accepted as well,
  // which reserves more names than the game's own ten.
  if (key.rfind("tasks", 0) == 0 && key.size() > 10 && key.compare(key.size() - 5, 5, ".json") == 0 &&
      digitsBetween(5, key.size() - 5))
    return true;
  // "t12" passes; "t" alone and "t1x" don't. "time" and "totalbet" were already found in kFixed.
  if (key.size() > 1 && key[0] == 't' && digitsBetween(1, key.size())) return true;
  return key == specialSaleBought();
}

}  // namespace keys
