/*
 * Lets an automation client open a dialog over the running scene and read back what its buttons
 * did. Opening goes through dialogCommand: it looks the dialog up by name, builds it, wires its
 * callbacks to record(), and adds it to the scene. The recorded calls gather in one list shared
 * across commands, and a later "events" request hands that list over and empties it. Some
 * callbacks also run the lobby's own handlers, so a tap there changes stored data as well as being
 * recorded.
 */
#include "dialogs/automation.h"

#include <string>

#include "config/setting_keys.h"
#include "data/automation.h"
#include "data/user_default_sql.h"
#include "dialogs/avatar_dialog.h"
#include "dialogs/offer_dialogs.h"
#include "dialogs/store_dialog.h"
#include "dialogs/system_dialogs.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "platform/storage/file_utils.h"
#include "platform/storage/settings_store.h"
#include "ui/util.h"

using namespace engine;

namespace dialogs {
namespace {

// The list is a function-local static: it is made at first use and outlives the command that
// opened a dialog, because taps come later.
Json::Value& events() {
  static Json::Value list(Json::arrayValue);
  return list;
}

// A null value leaves the "value" key out, so "refresh" gives {"event":"refresh"} while a spin on
// machine 3 gives {"event":"go","value":3}.
void record(const std::string& event, const Json::Value& value = Json::Value()) {
  Json::Value e(Json::objectValue);
  e["event"] = event;
  if (!value.isNull()) e["value"] = value;
  events().append(e);
}

Json::Value failure(const std::string& error) {
  Json::Value r(Json::objectValue);
  r["ok"] = false;
  r["error"] = error;
  return r;
}

// A missing key reads as null, so it takes the fallback just like a value of the wrong type.
int intOr(const Json::Value& c, const char* name, int fallback) {
  const Json::Value& v = c[name];
  return v.isInt() ? v.asInt() : fallback;
}

}  // namespace

Json::Value dialogCommand(const Json::Value& c) {
  if (c["events"].isBool() && c["events"].asBool()) {
    Json::Value r(Json::objectValue);
    r["events"] = events();
    // The reply took its copy on the line before; clearing first would send back an empty list.
    events() = Json::Value(Json::arrayValue);
    return r;
  }
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return failure("no running scene");
  const Json::Value& nameValue = c["name"];
  if (!nameValue.isString()) return failure("\"name\" must name a dialog");
  std::string name = nameValue.asString();
  Node* opened = nullptr;
  if (name == "store") {
    StoreDialog* d = StoreDialog::create(intOr(c, "page", 1));
    if (d) d->setUserDataChangeCallback([] { record("user_data_change"); });
    opened = d;
  } else if (name == "daily_bonus") {
    DailyBonusDialog* d = DailyBonusDialog::create();
    if (d) {
      // This is the lobby's real handler with a recorder as its refresh step. A tap therefore
      // credits the coins, and "collect" is recorded ahead of "refresh".
      auto collect = DailyBonusDialog::lobbyCollect(d, [] { record("refresh"); });
      d->setCollectCallBack([collect](Node* tile) {
        record("collect", Json::Int64(tile->getUserTag()));
        collect(tile);
      });
    }
    opened = d;
  } else if (name == "promotion") {
    // Where the promotion flow keeps its downloaded picture.
    engine::FileUtils::shared().addSearchPath(engine::FileUtils::shared().getWritablePath());
    opened = PromotionDialog::create();
    // PromotionDialog::create gives null when its picture has no usable size, so this case gets
    // its own message before the general check below.
    if (!opened) return failure("the promotion picture does not load");
  } else if (name == "big_sale") {
    opened = BigSaleDialog::create();
  } else if (name == "go") {
    GoDialog* d = GoDialog::create();
    if (d) {
      d->goAndSpinCallback = [](int n) { record("go", n); };
      d->buyCallback = [](int n) { record("buy", n); };
    }
    opened = d;
  } else if (name == "boost") {
    // The lambda keeps just the pointer to the event name, which works because the names passed in
    // are string literals and last as long as the program.
    auto tag = [](const char* event) {
      return [event](Node* button) { record(event, Json::Int64(button->getUserTag())); };
    };
    BoostDialog* d = BoostDialog::create(intOr(c, "current", 0), tag("boost_buy"), tag("boost_select"), tag("boost_cancel"));
    // The panel's anchor is its top centre, so this point is where it hangs: 70 below the top
    // edge.
    if (d) d->setPosition(1438, kFIXED_HEIGHT - 70);
    opened = d;
  } else if (name == "options") {
    // "test": true shows the developer menu of test builds.
    bool test = c["test"].isBool() && c["test"].asBool();
    if (test) Util::setTestOverride(1);
    opened = OptionDialog::create();
    // The override spans the creation alone, so dialogs opened later are not built under it.
    if (test) Util::setTestOverride(-1);
  } else if (name == "quit") {
    QuitGameDialog* d = QuitGameDialog::create();
    if (d) {
      d->quitCallback = [] { record("quit"); };
      d->setTag(QuitGameDialog::kTag);
    }
    // The lookup runs before addChild, so it can find an earlier quit dialog but not the one just
    // made.
    if (scene->getChildByTag(QuitGameDialog::kTag)) return failure("a quit dialog is already open");
    opened = d;
  } else if (name == "rating") {
    opened = RatingDialog::create();
  } else if (name == "paytable") {
    // Without "machine" in the command the saved game id is used, or 1 when none is stored.
    opened = PaytableDialog::create(intOr(c, "machine", UserDefaultSQL::store().getInt(keys::gameid, 1)));
  } else if (name == "network") {
    NetworkDialog* d = NetworkDialog::create();
    if (d) {
      d->closeCallback = [] { record("network_close"); };
      d->okCallback = [] { record("network_ok"); };
    }
    opened = d;
  } else if (name == "avatar") {
    AvatarDialog* d = AvatarDialog::create();
    if (d) {
      auto select = AvatarDialog::lobbySelect([](const std::string& file) { record("avatar", file); });
      d->selectionCallback = select;
      auto close = AvatarDialog::lobbyClose();
      d->closeCallback = [close] {
        record("avatar_close");
        close();
      };
    }
    opened = d;
  } else {
    return failure("unknown dialog \"" + name + "\"");
  }
  // Creation can give null in the branches above; this one check covers them before the scene
  // takes the dialog.
  if (!opened) return failure("the dialog could not be made");
  scene->addChild(opened, DialogInterface::kZOrder);
  Json::Value r(Json::objectValue);
  r["opened"] = name;
  return r;
}

void registerAutomation() {
  data::registerAutomation();
  registerAutomationCommand("dialog", &dialogCommand);
  // A plain backdrop for the dialogs' screenshots.
  registerAutomationScene("dialogs", [] {
    Scene* scene = Scene::create();
    Size size = Director::getInstance()->getWinSize();
    scene->addChild(LayerColor::create({32, 48, 74, 255}, size.width, size.height), -10);  // under the panels (z -1)
    return scene;
  });
}

}  // namespace dialogs
