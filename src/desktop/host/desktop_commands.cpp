/*
 * Carries out the automation commands that inspect settings, inject host messages and steer the
 * simulated host. handleDesktopCommand serves those that need no host object, while sandboxCommand
 * and adCommand work on a live DesktopHost and are bound to it by registerSandboxCommands. Both
 * rely on settle, which alternates between the host's worker and the game thread's queue until
 * neither has work, so that their answers describe a finished exchange. Bad input comes back as an
 * object with "ok" false and an error text.
 */
#include "desktop/host/desktop_commands.h"

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "ads/ad_players.h"
#include "data/user_default_sql.h"
#include "desktop/host/desktop_host.h"
#include "platform/game_thread.h"
#include "platform/automation/shell.h"
#include "platform/log.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"

namespace desktop {
namespace {

const char* typeName(engine::SettingsStore::Type type) {
  switch (type) {
    case engine::SettingsStore::Type::Bool: return "bool";
    case engine::SettingsStore::Type::Int: return "int";
    case engine::SettingsStore::Type::Float: return "float";
    case engine::SettingsStore::Type::String: return "string";
  }
  // Reached only for a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new type is not handled.
  return "string";
}

Json::Value failure(const std::string& error) {
  Json::Value r(Json::objectValue);
  r["ok"] = false;
  r["error"] = error;
  return r;
}

Json::Value success() {
  Json::Value r(Json::objectValue);
  r["ok"] = true;
  return r;
}

Json::Value listSettings() {
  Json::Value r = success();
  Json::Value list(Json::arrayValue);
  for (const auto& e : UserDefaultSQL::store().entries()) {
    Json::Value item(Json::objectValue);
    item["key"] = e.key;
    item["type"] = typeName(e.type);
    item["value"] = e.value;
    list.append(item);
  }
  r["settings"] = list;
  return r;
}

// Looks each field up in a const value, so a missing one reads as null and fails its type check.
// The value is checked against the named type before anything is stored, so a refused command
// leaves the setting as it was.
Json::Value setSetting(const Json::Value& c) {
  const Json::Value& key = c["key"];
  const Json::Value& type = c["type"];
  const Json::Value& value = c["value"];
  if (!key.isString() || key.asString().empty()) return failure("\"key\" must be a non-empty string");
  if (!type.isString()) return failure("\"type\" must be bool, int, float or string");
  auto& store = UserDefaultSQL::store();
  std::string t = type.asString(), k = key.asString();
  if (t == "bool") {
    if (!value.isBool()) return failure("\"value\" must be true or false");
    store.setBool(k, value.asBool());
  } else if (t == "int") {
    // The range matters as well as the kind: 2147483647 is accepted, 2147483648 is refused.
    if (!value.isIntegral() || !value.isInt()) return failure("\"value\" must be a 32-bit integer");
    store.setInt(k, value.asInt());
  } else if (t == "float") {
    // A finite double can still be too large for a float: 1e39 passes the first test but exceeds
    // the float maximum of about 3.4e38. Whole numbers are accepted too.
    if (!value.isNumeric() || !std::isfinite(value.asDouble()) ||
        std::fabs(value.asDouble()) > std::numeric_limits<float>::max())
      return failure("\"value\" must be a finite number");
    store.setFloat(k, value.asFloat());
  } else if (t == "string") {
    if (!value.isString()) return failure("\"value\" must be a string");
    store.setString(k, value.asString());
  } else {
    return failure("\"type\" must be bool, int, float or string");
  }
  return success();
}

Json::Value deliverHostMessage(const Json::Value& c) {
  const Json::Value& name = c["name"];
  if (!name.isString() || name.asString().empty()) return failure("\"name\" must be a non-empty string");
  Json::Value params = c.get("params", Json::Value());
  if (!params.isNull() && !params.isObject()) return failure("\"params\" must be an object");
  std::string envelope = Dispather::envelope(name.asString(), params);
  // The join means receiveEnvelope has returned before the command answers. Work it leaves on the
  // game thread's queue is not drained here.
  std::thread hostThread([envelope] { Dispather::receiveEnvelope(envelope); });
  hostThread.join();
  return success();
}

}  // namespace

// The return value tells only whether the command was recognised: a failed "set" still returns
// true, with the error in result. On false, result is left untouched.
bool handleDesktopCommand(const Json::Value& command, Json::Value& result) {
  if (!command.isObject() || !command["cmd"].isString()) return false;
  std::string cmd = command["cmd"].asString();
  if (cmd == "settings") {
    result = listSettings();
  } else if (cmd == "set") {
    result = setSetting(command);
  } else if (cmd == "flush") {
    result = UserDefaultSQL::store().flush() ? success() : failure("the settings could not be written");
  } else if (cmd == "host") {
    result = deliverHostMessage(command);
  } else {
    return false;
  }
  return true;
}

// Call it from the thread that may run game code, since drain runs the queued replies. It must not
// be called from the host's worker, because waitIdle would then wait for the very task that is
// calling it.
void settle(DesktopHost& host) {
  // Each round: the host answers everything it holds, then the game thread runs the replies,
  // which may ask the host again. A chain has four players, so a few rounds suffice.
  for (int round = 0; round < 64; ++round) {
    // Waiting comes first so that the replies of this round are already queued when drain looks. A
    // drain that ran nothing means no reply could have asked the host again.
    host.waitIdle();
    if (engine::GameThreadQueue::shared().drain() == 0) return;
  }
  engine::log("desktop host: still busy after 64 rounds of replies");
}

// Modes take effect one at a time as they are read, so an error leaves the earlier ones in force.
// It also returns before takeReceived, which keeps the recorded messages for the next successful
// call.
Json::Value sandboxCommand(DesktopHost& host, const Json::Value& c) {
  const Json::Value& adModes = c["ads"];
  if (!adModes.isNull()) {
    if (!adModes.isObject()) return failure("\"ads\" must be an object of message: mode");
    for (const auto& message : adModes.getMemberNames()) {
      const Json::Value& mode = adModes[message];
      if (!DesktopHost::isAdMessage(message)) return failure("\"" + message + "\" is not an advertising message");
      if (!mode.isString() || !host.setAdMode(message, mode.asString()))
        return failure("advertising mode of \"" + message +
                       "\" must be no-fill, complete, closed-early, twice or silent");
    }
  }
  const Json::Value& social = c["social"];
  if (!social.isNull()) {
    if (!social.isObject()) return failure("\"social\" must be an object of message: mode");
    for (const auto& message : social.getMemberNames()) {
      const Json::Value& mode = social[message];
      if (!mode.isString() || !host.setSocialMode(message, mode.asString()))
        return failure("social mode of \"" + message +
                       "\": fbShare and fbInvite take shared, cancelled or silent; fbConnect4LC account or cancelled");
    }
  }
  const Json::Value& buy = c["buy"];
  if (!buy.isNull()) {
    if (!buy.isString() || !host.setPurchaseMode(buy.asString()))
      return failure("\"buy\" must be complete, cancel, fail, unknown-sku, twice, bad-signature, hold, release or redeliver");
  }
  // Whatever the host was asked so far is answered and run before the command answers.
  settle(host);
  Json::Value r = success();
  // Read after settle because "release" changes the mode on the worker: before settling, the old
  // mode could still show.
  r["buy"] = host.sandboxStore().mode();
  r["received"] = host.takeReceived();
  return r;
}

// "rewarded" wins when both fields are given; "location" is then ignored.
Json::Value adCommand(DesktopHost& host, const Json::Value& c) {
  bool rewarded = c["rewarded"].isBool() && c["rewarded"].asBool();
  const Json::Value& location = c["location"];
  if (!rewarded && !location.isString()) return failure("give \"rewarded\": true or a \"location\" text");
  settle(host);
  // Discards what was recorded before, so that "asked" lists only the messages of this run. They
  // will not appear in a later "sandbox" answer either.
  host.takeReceived();
  // Shared with the callbacks because a chain that gets no answer may keep them after this
  // function has returned. The first number counts successes, the second failures.
  auto outcome = std::make_shared<std::pair<int, int>>(0, 0);
  if (rewarded) {
    auto chain = RewardVideoPlayerBase::prepare([outcome] { ++outcome->first; }, [outcome] { ++outcome->second; });
    if (!chain.empty()) chain.front()->play();
  } else {
    FullAdPlayerBase::prepare(location.asString());
  }
  settle(host);
  Json::Value r = success();
  Json::Value asked(Json::arrayValue);
  for (const auto& m : host.takeReceived())
    if (DesktopHost::isAdMessage(m["name"].asString())) asked.append(m["name"]);
  r["asked"] = asked;
  if (rewarded) {
    r["successes"] = outcome->first;
    r["failures"] = outcome->second;
    // One success outweighs any failures: counts of 1 and 2 give "success", 0 and 2 "failure", and
    // 0 and 0 "waiting", as when a network stays silent.
    r["outcome"] = outcome->first ? "success" : outcome->second ? "failure" : "waiting";
  }
  return r;
}

// The registered commands hold only a weak pointer, so they do not keep the host alive. A command
// locks it for the length of its call, and answers with an error once the host is gone.
void registerSandboxCommands(const std::shared_ptr<DesktopHost>& host) {
  std::weak_ptr<DesktopHost> weak = host;
  auto bind = [weak](Json::Value (*fn)(DesktopHost&, const Json::Value&)) {
    return [weak, fn](const Json::Value& command) {
      auto h = weak.lock();
      if (!h) return failure("the desktop host has stopped");
      return fn(*h, command);
    };
  };
  engine::registerAutomationCommand("sandbox", bind(&sandboxCommand));
  engine::registerAutomationCommand("ad", bind(&adCommand));
}

}  // namespace desktop
