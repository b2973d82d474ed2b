#include "dialogs/system_dialogs.h"

#include "ads/ad_players.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "config/social.h"
#include "data/user_default_sql.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/offer_dialogs.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "ui/scene_table.h"
#include "ui/sprite_x.h"

using namespace engine;

namespace {
float H() { return kFIXED_HEIGHT; }

// A picture item whose pressed image is the other picture.
MenuItemSprite* pair(const char* normal, const char* pressed) {
  Sprite* a = Util::create(normal, false);
  Sprite* b = Util::create(pressed, false);
  // A picture that cannot be loaded is replaced by an empty sprite, so the item is still built
  // from two sprites.
  if (!a) a = Sprite::create();
  if (!b) b = Sprite::create();
  return MenuItemSprite::create(a, b, nullptr);
}

// Adds a dialog over the running scene (the developer entries open them).
template <class D>
void openOver(D* dialog) {
  Scene* scene = Director::getInstance()->getRunningScene();
  // The dialog may be null, as PromotionDialog::create() returns null when its picture does not
  // load; nothing is opened then, nor when no scene is running.
  if (scene && dialog) scene->addChild(dialog, DialogInterface::kZOrder);
}
}  // namespace

// ---- OptionDialog ------------------------------------------------------------------------

MenuItemToggle* OptionDialog::addToggle(Layer* content, const std::string& option, float y) {
  MenuItemToggle* toggle = MenuItemToggle::createWithCallback(
      [option](Ref* sender) {
        Util::playEffect("sfx/button");
        auto* t = static_cast<MenuItemToggle*>(sender);
        // Index 0 is on; the toggle has already moved to its new index.
        Util::setOpt(option, t->getSelectedIndex() == 0);
      },
      {pair("toggle_on.png", "toggle_off.png"), pair("toggle_off.png", "toggle_on.png")});
  // A saved "on" selects index 0, the pair whose normal picture is toggle_on.png. This order must
  // match the test for index 0 in the handler, or the switch would show the opposite of what it
  // saves.
  toggle->setSelectedIndex(Util::getOpt(option) ? 0 : 1);
  toggle->setPosition(1278.5f, H() - y);
  // The option's key doubles as the node's name and as the key that toggle() searches for.
  toggle->setName(option);
  Menu* menu = Menu::create({toggle});
  menu->setPosition(0, 0);
  content->addChild(menu);
  toggles_.emplace_back(option, toggle);
  return toggle;
}

// Gives null for an option without a switch, and for every option in a test build, where layout()
// returns before adding switches.
MenuItemToggle* OptionDialog::toggle(const std::string& option) const {
  for (const auto& [name, t] : toggles_)
    if (name == option) return t;
  return nullptr;
}

void OptionDialog::layout(Layer* content) {
  auto close = [this](Node*) {
    if (isDismissing()) return;
    Util::playEffect("sfx/button");
    _dimiss();
  };
  // This early return also skips the UID label and the two volume settings further down, so a test
  // build leaves the volumes as they were.
  if (Util::isTest()) {
    Util::test(content, testEntries());
    dialogs::addCustomButton(content, "btn_close_big.png", 1589.5f, H() - 155.5f, 2.0f, close);
    return;
  }
  dialogs::addPicture(content, "img_dialog_bg.png", 962.5f, H() - 548);
  dialogs::addPicture(content, "img_option_title.png", 965.5f, H() - 151.5f);
  dialogs::addPicture(content, "img_option_content.png", 966, H() - 558.5f);
  dialogs::addCustomButton(content, "btn_close_big.png", 1589.5f, H() - 155.5f, 2.0f, close);
  dialogs::addCustomButton(content, "btn_option_rate.png", 1278, H() - 696, 1.0f, [](Node*) {
    Util::playEffect("sfx/button");
    Dispather::review();
    auto& store = UserDefaultSQL::store();
    // The flag is saved as soon as the button is tapped, whether or not a review is then written.
    store.setBool(keys::rateBool, true);
    store.flush();
  });
  dialogs::addCustomButton(content, "btn_option_email.png", 1278, H() - 833, 1.0f, [](Node*) {
    Util::playEffect("sfx/button");
    Json::Value params(Json::objectValue);
    // A player without a stored id sends an empty string, so the field is present either way.
    params["userid"] = UserDefaultSQL::store().getString(keys::userid, "");
    Dispather::send("email", params);
  });
  addToggle(content, keys::notifyOn, 284);
  addToggle(content, keys::musicOn, 421);
  addToggle(content, keys::soundOn, 557);
  // Brings the volumes into line with the saved options when the dialog is built; each is either
  // full or silent.
  Util::setEffectsVolume(Util::getOpt(keys::soundOn) ? 1.0f : 0.0f);
  Util::setBackMusicVolume(Util::getOpt(keys::musicOn) ? 1.0f : 0.0f);
  Label* uid = Label::createWithSystemFont("UID:" + UserDefaultSQL::store().getString(keys::userid, ""), "arial", 40);
  uid->setPosition(kFIXED_WIDTH / 2, H() - 833);
  uid->setName("uid");
  content->addChild(uid);
}

std::vector<Util::TestEntry> OptionDialog::testEntries() {
  auto sendNamed = [](const char* name, bool withLocation) {
    return [name, withLocation] {
      Json::Value params;
      if (withLocation) {
        params = Json::Value(Json::objectValue);
        params["location"] = 0;
      }
      Dispather::send(name, params);
    };
  };
  auto centre = [] { return Vec2(kFIXED_WIDTH / 2, H() / 2); };
  std::vector<Util::TestEntry> entries = {
      {"show admob banner", sendNamed("showAdMobBanner", true)},
      {"hide admob banner", sendNamed("hideAdMobBanner", true)},
      {"show admob rv", sendNamed("showAdMobRewardVideo", false)},
      {"show admob fs", sendNamed("showAdMobFullscreenAd", false)},
      {"show unity rv", sendNamed("showUnityRVAD", false)},
      {"show unity fs", sendNamed("showUnityFSAD", false)},
      {"mission complete",
       [] {
         Util::stopBackMusic();
         log("options: the level-up celebration is not part of this build");
       }},
      {"quit game dialog", [] { openOver(QuitGameDialog::create()); }},
      {"big sale dialog", [] { openOver(BigSaleDialog::create()); }},
      {"promotion  dialog", [] { openOver(PromotionDialog::create()); }},
      {"daily bonus dialog",
       [] {
         DailyBonusDialog* d = DailyBonusDialog::create();
         if (d) d->setCollectCallBack(DailyBonusDialog::lobbyCollect(d, {}));
         openOver(d);
       }},
      {"go dialog", [] { openOver(GoDialog::create()); }},
      {"parse cloud func",
       [] {
         Json::Value params(Json::objectValue);
         params["method"] = "test";
         params["parms"]["ltid"] = TaskManger::getInstance()->getTotalTaskCount() - 1;
         Dispather::send("pf_func", params);
       }},
      {"sprite network version",
       [this, centre] {
         Json::Value roaders = Dispather::parse(UserDefaultSQL::store().getString(keys::fbRoaders, ""));
         const Json::Value& first = roaders.isArray() && !roaders.empty() ? roaders[0] : Json::Value::nullSingleton();
         std::string fbid = first.isObject() && first["fbid"].isString() ? first["fbid"].asString() : "";
         if (!social::isSocialId(fbid)) {
           log("options: \"fb_roaders\" names nobody with a social identifier");
           return;
         }
         // The same picture service as the title bar's avatar and the map's portraits.
         CCSpriteX* picture = CCSpriteX::create(kPARSE_DEFAULT_LCAVATAR, social::profilePictureUrl(fbid), fbid + ".jpg", false, true);
         if (!picture) return;
         picture->setPosition(centre());
         content_->addChild(picture);
         picture->fecth({});
       }},
      {"partical sysmtem test",
       [this, centre] {
         ParticleSystem* ps = ParticleSystem::create("ps_fireworks.plist");
         ps->setPosition(centre());
         content_->addChild(ps);
       }},
      {"reward game",
       [] {
         if (Scene* s = scenes::open(scenes::Opener::RewardGame)) Director::getInstance()->replaceScene(s);
       }},
      {"prev mission", [] { log("options: the mission status panel is not part of this build"); }},
      {"next mission", [] { log("options: the mission status panel is not part of this build"); }},
      {"flip test",
       [this, centre] {
         Sprite* s = Sprite::createWithSpriteFrameName("0.png");
         if (!s) s = Sprite::create();
         s->setPosition(centre());
         content_->addChild(s);
         s->runAction(Sequence::create({DelayTime::create(1.0f), ScaleTo::create(0.5f, 1.0f, -1.0f)}));
       }},
  };
  if (kAPP_STORE == 200) {
    entries.push_back({"test google purchase", [] {
                         Json::Value params(Json::objectValue);
                         params["sku"] = "android.test.purchased";
                         Dispather::send("buy", params);
                       }});
  } else if (kAPP_STORE == 202) {
    entries.push_back({"test samsung purchase", [] {}});
  } else if (kAPP_STORE == 201) {
    entries.push_back({"test amazon purchase", [] {}});
  }
  return entries;
}

// ---- QuitGameDialog ----------------------------------------------------------------------

void QuitGameDialog::layout(Layer* content) {
  restY_ = 100;
  dialogs::addPicture(content, "img_dialog_bg_small.png", 962, H() - 548.5f);
  dialogs::addPicture(content, "img_quit_title.png", 964.5f, H() - 243);
  dialogs::addPicture(content, "img_quit_content.png", 963, H() - 522);
  // Shared by the close and cancel buttons, whose callbacks take different argument types and so
  // need the small wrappers below.
  auto cancel = [this] {
    if (isDismissing()) return;
    Util::playEffect("button");
    _dimiss();
  };
  dialogs::addMenuItem(content, "btn_close.png", 1448, H() - 241.5f, [cancel](Ref*) { cancel(); });
  dialogs::addCustomButton(content, "btn_cancel.png", 762, H() - 788, 1.0f, [cancel](Node*) { cancel(); });
  dialogs::addCustomButton(content, "btn_quit.png", 1159, H() - 788, 1.0f, [this](Node*) {
    // quitting_ is set before the callback runs and is not reset, so repeated taps call
    // quitCallback only once. The dialog does not dismiss itself here; what follows is up to the
    // callback.
    if (quitting_ || isDismissing()) return;
    quitting_ = true;
    if (quitCallback) quitCallback();
  });
  // Requested while the dialog is being built, before the player has chosen either button.
  FullAdPlayerBase::prepare("Quit");
}

// ---- RatingDialog ------------------------------------------------------------------------

void RatingDialog::layout(Layer* content) {
  dialogs::addPicture(content, "img_dialog_bg_small.png", 962, H() - 548.5f);
  dialogs::addPicture(content, "img_rate_title.png", 965, H() - 243);
  dialogs::addPicture(content, "img_rate_content.png", 964, H() - 522.5f);
  dialogs::addMenuItem(content, "btn_close.png", 1448, H() - 241.5f, [this](Ref*) {
    if (isDismissing()) return;
    Util::playEffect("button");
    // Both ways of declining reset the counter, whereas the rate button below disables it.
    Util::resetRateCounter();
    _dimiss();
  });
  dialogs::addCustomButton(content, "btn_nothanks.png", 762, H() - 788, 1.0f, [this](Node*) {
    if (isDismissing()) return;
    _dimiss();
    Util::playEffect("button");
    Util::resetRateCounter();
  });
  dialogs::addCustomButton(content, "btn_rate.png", 1159, H() - 788, 1.0f, [](Node*) {
    Util::playEffect("button");
    // The counter is disabled before the review is opened, so this does not depend on the outcome
    // of the review.
    Util::disableRateCounter();
    Dispather::review();
  });
}

// ---- PaytableDialog ----------------------------------------------------------------------

PaytableDialog* PaytableDialog::create(int machine) {
  auto* dialog = new (std::nothrow) PaytableDialog();
  if (!dialog) return nullptr;
  // The number becomes part of the picture names, so one outside the range is replaced by 1
  // instead of making the creation fail.
  if (machine < 1 || machine > 10) {
    log("pay table: machine %d is outside 1 ... 10; machine 1 is shown", machine);
    machine = 1;
  }
  // Must be set before layout() runs, because the page names are built from it there.
  dialog->machine = machine;
  dialog->pageNames.clear();
  dialog->pagePositions.clear();
  if (!dialog->init()) {
    delete dialog;
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

void PaytableDialog::layout(Layer* content) {
  for (int page = 1; page <= 3; ++page) {
    // Pages 1 and 2 have a picture for each machine, while page 3 repeats every four machines.
    // Machine 7 uses img_pt1_7.jpg, img_pt2_7.jpg and img_pt3_3.jpg, since 6 % 4 + 1 is 3; machine
    // 10 uses number 2 on page 3.
    int k = page < 3 ? machine : (machine - 1) % 4 + 1;
    pageNames.push_back("img_pt" + std::to_string(page) + "_" + std::to_string(k) + ".jpg");
    pagePositions.push_back({966, H() - 516.5f});
  }
  dialogs::addPicture(content, "img_dialog_bg.png", 962.5f, H() - 548);
  dialogs::addPicture(content, "img_paytable_title.png", 965, H() - 151.5f);
  auto close = [this] {
    if (isDismissing()) return;
    Util::playEffect("sfx/button");
    _dimiss();
  };
  // Buttons above the page pictures, which come and go.
  if (auto* item = dialogs::addMenuItem(content, "btn_close_big.png", 1589.5f, H() - 155.5f, [close](Ref*) { close(); }))
    item->getParent()->setLocalZOrder(1);
  // The custom buttons are raised directly, while for the menu item above it is the parent that is
  // raised, because z order is compared among siblings.
  dialogs::addCustomButton(content, "btn_paytable_back.png", 961, H() - 860, 1.0f, [close](Node*) { close(); })
      ->setLocalZOrder(1);
  dialogs::addCustomButton(content, "btn_paytable_pre.png", 617, H() - 861, 1.0f, [this](Node*) {
    Util::playEffect("sfx/button");
    menuPrev();
  })->setLocalZOrder(1);
  dialogs::addCustomButton(content, "btn_paytable_next.png", 1304, H() - 860, 1.0f, [this](Node*) {
    Util::playEffect("sfx/button");
    menuNext();
  })->setLocalZOrder(1);
  // Comes after the loop above, since display() ignores an index while the lists are empty.
  display(0);
}

// Replaces the visible page. An index outside the list leaves both the picture and currentIndex
// unchanged.
void PaytableDialog::display(int index) {
  if (index < 0 || index >= static_cast<int>(pageNames.size())) return;
  // The old picture has to come off before the pointer is overwritten, or it would stay on screen
  // with nothing left to remove it by.
  if (currentPage) currentPage->removeFromParent();
  currentIndex = index;
  size_t i = static_cast<size_t>(index);
  currentPage = dialogs::addPicture(content_, pageNames[i], pagePositions[i].x, pagePositions[i].y);
}

// Paging stops at the ends and does not wrap round: on index 0 this does nothing.
void PaytableDialog::menuPrev(Ref*) {
  if (currentIndex > 0) display(currentIndex - 1);
}

void PaytableDialog::menuNext(Ref*) {
  // The size is cast to int so that the comparison is signed. With three pages, index 2 is the
  // last and goes no further.
  if (currentIndex + 1 < static_cast<int>(pageNames.size())) display(currentIndex + 1);
}

// ---- NetworkDialog -----------------------------------------------------------------------

void NetworkDialog::layout(Layer* content) {
  restY_ = 100;
  dialogs::addPicture(content, "img_dialog_bg_small.png", 962, H() - 548.5f);
  dialogs::addPicture(content, "img_network_title.png", 965, H() - 243);
  dialogs::addPicture(content, "img_network_content.png", 963.5f, H() - 522.5f);
  dialogs::addMenuItem(content, "btn_close.png", 1448, H() - 241.5f, [this](Ref*) {
    if (isDismissing()) return;
    Util::playEffect("button");
    // The callback runs before the dismissal, so the dialog is still in place while it executes.
    // An unset callback is skipped and the dialog closes all the same.
    if (closeCallback) closeCallback();
    _dimiss();
  });
  dialogs::addCustomButton(content, "btn_ok.png", 960, H() - 788, 1.0f, [this](Node*) {
    if (isDismissing()) return;
    Util::playEffect("button");
    // Same order as for the close button, but with its own callback, so the opener can tell the
    // two answers apart.
    if (okCallback) okCallback();
    _dimiss();
  });
}
