/*
 * Checks the mission line's JSON data against fixed rules and the asset catalogue, and returns one
 * text line per fault instead of stopping at the first. checkLine builds a Checker, which loads
 * the known picture names, goes through the machine files in ascending order and then the rewards,
 * and gathers the faults in one shared list. Structure is tested before values are read. The
 * ascending order matters, because each machine's counts are compared with those remembered from
 * earlier machines.
 */
#include "missions/check.h"

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <json/reader.h>
#include <json/value.h>

#include "assets/catalogue.h"
#include "missions/machine_table.h"
#include "missions/task.h"

namespace mzo::missions_check {

namespace {

// The ledger's table of bets and its highest bet index for a mission number; the reward
// missions' multipliers are fixed by them.
constexpr std::array<long long, 17> kBets{5, 10, 20, 30, 40, 50, 100, 200, 300, 400, 500, 1000, 2000, 3000, 4000, 5000, 10000};

// Gives an index into kBets. The results run from 1 to 10, so they stay inside its 17 entries.
// Mission 12 falls in the n <= 15 band and gives 5, and kBets[5] is 50.
int maxBetIndex(int n) {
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

const std::set<std::string> kSpinPictures{"mitypes/mitype_2.png", "mitypes/mitype_3.png", "mitypes/mitype_5.png",
                                          "mitypes/mitype_9.png"};
const std::set<std::string> kMonsters{"mitypes/mitype_0.png", "mitypes/mitype_1.png", "mitypes/mitype_4.png",
                                      "mitypes/mitype_6.png", "mitypes/mitype_7.png", "mitypes/mitype_8.png"};

// A failed open returns false and leaves text as it was. An empty file gives true and an empty
// text, which the JSON parser then has to judge.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// jsoncpp puts the position on the first line of its message, and cutting at the newline keeps
// each fault on one line. failIfExtra refuses text after the first JSON value. An exception from
// the parser becomes the same kind of error.
bool parseJson(const std::string& text, Json::Value& root, std::string& error) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errs;
  bool ok = false;
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &errs);
  } catch (const std::exception& e) {
    errs = e.what();
  }
  if (!ok) error = errs.substr(0, errs.find('\n'));
  return ok;
}

// Decimal digits only, no sign or blank: "7", "10".
bool decimal(const std::string& text, long long& value) {
  // Eighteen digits fit in a long long, so the sum below cannot overflow. Leading zeros pass
  // ("007" gives 7). When a later character is refused, value holds the digits read so far, so use
  // it only after true.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string range(int machine) {
  return "t" + std::to_string(missions::game2task(machine)) + "…t" + std::to_string(missions::game2task(machine + 1) - 1);
}

// Holds the state of a single run: faults pile up in errors_ and highestBefore_ carries counts
// from machine to machine, so a second run() on the same object would start from the first one's
// leftovers.
class Checker {
 public:
  Checker(std::string dir, const std::string& catalogueDir) : dir_(std::move(dir)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    assets::Catalogue catalogue = assets::loadCatalogue(catalogueDir);
    for (auto& name : catalogue.knownNames()) known_.insert(name);
    // An empty catalogue is one fault here, and picture() then stays silent instead of reporting
    // each mission's picture as well.
    if (known_.empty()) errors_.push_back(catalogueDir + ": no asset catalogue entries; pictures cannot be checked");
  }

  std::vector<std::string> run() {
    for (int machine = 1; machine <= missions::kMachineCount; ++machine) machineFile(machine);
    rewards();
    return errors_;
  }

 private:
  void error(const std::string& line) { errors_.push_back(line); }

  bool loadArray(const std::string& file, Json::Value& root) {
    std::string text, parseError;
    if (!readFile(file, text)) {
      error(file + ": cannot be read");
      return false;
    }
    if (!parseJson(text, root, parseError)) {
      error(file + ": not JSON: " + parseError);
      return false;
    }
    if (!root.isArray()) {
      error(file + ": not an array");
      return false;
    }
    return true;
  }

  // Element i must be mission first + i, so a mission's number comes from its place and the key is
  // only compared with it. When the file cannot be loaded, highestBefore_ is left alone and the
  // next machine is measured against earlier ones.
  void machineFile(int machine) {
    std::string file = dir_ + "/tasks" + std::to_string(machine) + ".json";
    Json::Value root;
    if (!loadArray(file, root)) return;
    int first = missions::game2task(machine), size = missions::missionsOf(machine);
    if (static_cast<int>(root.size()) != size)
      error(file + ": holds " + std::to_string(root.size()) + " missions; machine " + std::to_string(machine) +
            " has " + std::to_string(size) + " (" + range(machine) + ")");
    std::set<int> types;
    std::map<int, long long> highest;  // type → largest count in this machine
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
      const Json::Value& e = root[i];
      std::string at = file + ": element " + std::to_string(i);
      if (!e.isObject()) {
        error(at + ": not an object");
        continue;
      }
      // On a const value jsoncpp's [] returns null for a missing member and inserts nothing, so an
      // absent key fails the same test as one of the wrong type.
      const Json::Value& key = e["key"];
      if (!key.isString()) {
        error(at + ": \"key\": not a string");
        continue;
      }
      at += " (" + key.asString() + ")";
      int n = first + static_cast<int>(i);
      auto number = missions::missionNumberOf(key.asString());
      if (!number) error(at + ": \"key\": not \"t\" followed by a mission number");
      else if (*number != n)
        error(at + ": \"key\": expected t" + std::to_string(n) + " (machine " + std::to_string(machine) + " holds " +
              range(machine) + ")");
      // The three members are all tested before the element is dropped, so one run shows each bad
      // one. The rules further down read the converted values and need them sound.
      bool sound = true;
      const Json::Value& type = e["type"];
      const Json::Value& account = e["account"];
      const Json::Value& extra = e["extra"];
      if (!type.isInt()) {
        error(at + ": \"type\": not an integer");
        sound = false;
      } else if (type.asInt() < 1 || type.asInt() > 5) {
        error(at + ": \"type\": " + std::to_string(type.asInt()) + " is not 1…5");
        sound = false;
      }
      if (!account.isInt64()) {
        error(at + ": \"account\": not a 64-bit integer");
        sound = false;
      } else if (account.asInt64() <= 0) {
        error(at + ": \"account\": " + std::to_string(account.asInt64()) + " is not above 0");
        sound = false;
      }
      if (!extra.isString()) {
        error(at + ": \"extra\": not a string");
        sound = false;
      }
      if (!sound) continue;
      int t = type.asInt();
      long long count = account.asInt64();
      types.insert(t);
      if (t != 5) highest[t] = std::max(highest[t], count);
      // Taken from the machine table's size, not from the array's length. With a size of 7 and
      // nine elements, element 6 must be type 5 and elements 7 and 8 must not be.
      bool last = static_cast<int>(i) == size - 1;
      if (n == 0 && (t != 1 || count != 10)) error(at + ": mission 0 is type 1 \"Spin 10 times\"");
      if (i == 0 && t == 5)
        error(at + ": \"type\": a machine's first mission is never type 5 (its spin button would replay the reward game)");
      else if (last && t != 5) error(at + ": \"type\": a machine's last mission is type 5");
      else if (!last && t == 5) error(at + ": \"type\": only a machine's last mission is type 5");
      missionExtra(at, machine, n, t, count, extra.asString());
    }
    // types holds sound elements only, so a type-3 mission with a bad account can lead to this
    // fault too. Machine 1 is exempt.
    if (machine >= 2) {
      for (int needed : {3, 4})
        if (!types.count(needed))
          error(file + ": machine " + std::to_string(machine) + " has no type-" + std::to_string(needed) + " mission");
    }
    // For each type the largest count may stay level or rise, not fall. With type 3 at 40 on
    // machine 2 and 35 on machine 3 there is a fault; 38 on machine 4 then passes, because the
    // entry becomes 35 even after a fault. A type absent from a machine keeps its older entry.
    for (auto [t, count] : highest) {
      auto before = highestBefore_.find(t);
      if (before != highestBefore_.end() && count < before->second.second)
        error(file + ": type " + std::to_string(t) + " counts at most " + std::to_string(count) + ", below machine " +
              std::to_string(before->second.first) + "'s " + std::to_string(before->second.second));
      highestBefore_[t] = {machine, count};
    }
  }

  void picture(const std::string& at, const std::string& name, const char* what) {
    if (!known_.empty() && !known_.count(name)) error(at + ": \"extra\": " + what + " " + name + " is not in the asset catalogue");
  }

  // The type decides what "extra" means: a picture path, a symbol code or a multiplier. The
  // catalogue is asked only about values that passed their own rule, so a wrong "extra" gives one
  // fault, not two.
  void missionExtra(const std::string& at, int machine, int n, int t, long long count, const std::string& extra) {
    switch (t) {
      case 1:
      case 2:
        if (!kSpinPictures.count(extra))
          error(at + ": \"extra\": \"" + extra + "\" is not one of mitypes/mitype_2/3/5/9.png");
        else picture(at, extra, "picture");
        break;
      case 3:
        if (!kMonsters.count(extra))
          error(at + ": \"extra\": \"" + extra + "\" is not a monster (mitypes/mitype_0/1/4/6/7/8.png)");
        else picture(at, extra, "picture");
        break;
      case 4: {
        long long code = 0;
        if (!decimal(extra, code)) {
          error(at + ": \"extra\": \"" + extra + "\" is not a symbol code");
        } else if (code < 1 || code > 10) {
          error(at + ": \"extra\": symbol code " + std::to_string(code) + " is not 1…10");
        } else {
          // Code 3 on machine 4 becomes s4-3.png, and code 10 becomes s4-wild.png.
          std::string frame = "s" + std::to_string(machine) + "-" + (code == 10 ? "wild" : std::to_string(code)) + ".png";
          picture(at, frame, "frame");
        }
        break;
      }
      case 5: {
        if (count != 1) error(at + ": \"account\": a reward mission counts 1, not " + std::to_string(count));
        long long expected = rewardMultiplier(n), value = 0;
        if (!decimal(extra, value) || value != expected)
          error(at + ": \"extra\": \"" + extra + "\" is not the multiplier " + std::to_string(expected) + " (100 × bet " +
                std::to_string(kBets[static_cast<size_t>(maxBetIndex(n))]) + ", mission " + std::to_string(n) +
                "'s highest)");
        break;
      }
      default:
        break;
    }
  }

  // Rewards may come in any order, unlike missions: the key names the machine, and seen collects
  // the valid keys for the completeness test at the end. A bad key does not stop the type and
  // account tests.
  void rewards() {
    std::string file = dir_ + "/rewards.json";
    Json::Value root;
    if (!loadArray(file, root)) return;
    std::set<std::string> seen;
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
      const Json::Value& e = root[i];
      std::string at = file + ": element " + std::to_string(i);
      if (!e.isObject()) {
        error(at + ": not an object");
        continue;
      }
      const Json::Value& key = e["key"];
      if (!key.isString()) {
        error(at + ": \"key\": not a string");
        continue;
      }
      at += " (" + key.asString() + ")";
      long long machine = 0;
      const std::string& k = key.asString();
      // Rebuilding the key refuses leading zeros: "r07" reads as 7, but "r7" differs from it. Only
      // a well-formed key reaches the insert, whose second is false for a repeat.
      if (k.size() < 2 || k[0] != 'r' || !decimal(k.substr(1), machine) || machine < 1 || machine > 10 ||
          k != "r" + std::to_string(machine))
        error(at + ": \"key\": not r1…r10");
      else if (!seen.insert(k).second) error(at + ": \"key\": repeated");
      if (!e["type"].isInt()) error(at + ": \"type\": not an integer");
      else if (e["type"].asInt() < 1 || e["type"].asInt() > 3)
        error(at + ": \"type\": " + std::to_string(e["type"].asInt()) + " is not 1…3");
      if (!e["account"].isInt64()) error(at + ": \"account\": not a 64-bit integer");
      else if (e["account"].asInt64() <= 0)
        error(at + ": \"account\": " + std::to_string(e["account"].asInt64()) + " is not above 0");
    }
    for (int machine = 1; machine <= missions::kMachineCount; ++machine)
      if (!seen.count("r" + std::to_string(machine))) error(file + ": no reward r" + std::to_string(machine));
  }

  std::string dir_;
  std::set<std::string> known_;
  std::vector<std::string> errors_;
  std::map<int, std::pair<int, long long>> highestBefore_;  // type → (machine, largest count)
};

}  // namespace

long long rewardMultiplier(int mission) { return 100 * kBets[static_cast<size_t>(maxBetIndex(mission))]; }

std::vector<std::string> checkLine(const std::string& dir, const std::string& catalogueDir) {
  return Checker(dir, catalogueDir).run();
}

}  // namespace mzo::missions_check
