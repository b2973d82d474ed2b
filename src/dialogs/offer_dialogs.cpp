#include "dialogs/offer_dialogs.h"

#include <algorithm>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/menu.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "platform/texture.h"
#include "services/dispather.h"
#include "ui/finite_timer.h"
#include "ui/util.h"

using namespace engine;

namespace {
// Layouts measure y down from the top while the engine counts it up from the bottom, so H() - 548
// means 548 below the top edge.
float H() { return kFIXED_HEIGHT; }
}  // namespace

// ---- DailyBonusDialog --------------------------------------------------------------------

int64_t DailyBonusDialog::coinsForDay(int day) {
  return day >= 0 && day < static_cast<int>(kDailyBonusCoins.size()) ? kDailyBonusCoins[static_cast<size_t>(day)] : 0;
}

void DailyBonusDialog::layout(Layer* content) {
  int d = UserDefaultSQL::getInstance()->getIntegerForKey(keys::dailyBonusDay, 0);
  if (d < 0 || d > 6) {
    log("daily bonus: \"dailyBonusDay\" %d is outside 0 ... 6; day 0 is shown", d);
    d = 0;
  }
  day_ = d;
  dialogs::addPicture(content, "img_dialog_bg.png", 962.5f, H() - 548);
  dialogs::addPicture(content, "img_dailybonus_title.png", 967, H() - 156);
  dialogs::addPicture(content, "img_dailybonus_context.png", 966, H() - 561.5f);
  static const Vec2 places[] = {{567.5f, 424}, {844, 424}, {1120.5f, 424}, {1398.5f, 424},
                                {698.5f, 734}, {976.5f, 734}, {1254.5f, 734}};
  for (int i = 0; i < 7; ++i) {
    // The state picks the picture: 2 for past days, 1 for today, 0 for days to come. With d = 2,
    // the first two tiles get state 2, the third loads img_db3_1.png and the other four get state
    // 0.
    int state = i < d ? 2 : i == d ? 1 : 0;
    std::string name = "img_db" + std::to_string(i + 1) + "_" + std::to_string(state) + ".png";
    Sprite* tile = dialogs::addPicture(content, name, places[i].x, H() - places[i].y);
    if (i == d) {
      // The tag carries the day index to the collect callback, where lobbyCollect turns it into
      // coins.
      tile->setUserTag(d);
      today_ = tile;
    }
  }
  dialogs::addCustomButton(content, "btn_close_big.png", 1589.5f, H() - 155.5f, 2.0f, [this](Node*) {
    if (isDismissing()) return;
    Util::playEffect("button");
    _dimiss();
  });
}

// Makes today's tile tappable. That tile is created in layout, so this must be called after the
// dialog is built; before that it does nothing.
void DailyBonusDialog::setCollectCallBack(std::function<void(Node*)> callback) {
  if (!today_) return;
  Util::cretaeMenuCustom(
      today_,
      [this, callback](Node* tile) {
        // The slide-out takes a tenth of a second; a second tap in it must not pay again.
        if (collected_ || isDismissing()) return;
        // Set ahead of the callback and not reset here, so one dialog collects at most once even
        // if the callback leads to another tap.
        collected_ = true;
        if (callback) callback(tile);
      },
      1.0f, modal_, true, true);
}

// The returned handler keeps a plain pointer to the dialog and must not run after the dialog is
// gone. Using it as that dialog's own collect callback meets this.
std::function<void(Node*)> DailyBonusDialog::lobbyCollect(DailyBonusDialog* dialog, std::function<void()> refresh) {
  return [dialog, refresh](Node* tile) {
    Util::playEffect("buy");
    // Stamped collected in the credit's own flush: with two flushes a kill between them would
    // offer the same day's bonus again after its coins were saved.
    Util::stampDailyBonus();
    DataCenter::sharedCenter()->addChips(coinsForDay(static_cast<int>(tile->getUserTag())), true, "daily bonus");
    if (refresh) refresh();
    dialog->_dimiss();
  };
}

// ---- PromotionDialog ---------------------------------------------------------------------

PromotionDialog* PromotionDialog::create() {
  auto* dialog = new (std::nothrow) PromotionDialog();
  if (!dialog) return nullptr;
  // A layout that gives up on its picture does not by itself make init fail, so shown_ is tested
  // too. The object is not autoreleased yet at this point, which is why it is deleted directly.
  if (!dialog->init() || !dialog->shown_) {
    delete dialog;
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

void PromotionDialog::layout(Layer* content) {
  Sprite* picture = Util::cretaeMenuCustom("prom_img.jpg", [this](Node*) { open(); }, 1.0f, modal_, false);
  Size size = picture ? picture->getContentSize() : Size{};
  // An empty size counts as a failed load; it would also make the scale below a division by zero.
  if (!picture || size.width <= 0 || size.height <= 0) {
    log("promotion: the picture prom_img.jpg does not load; nothing is shown");
    return;
  }
  // Fits the picture into 60% of the screen's width and height, keeping its proportions. If it is
  // twice the allowed width and exactly the allowed height, the larger ratio 2 wins and the scale
  // is 0.5. A picture smaller than the box is enlarged.
  float scale = 1.0f / std::max(size.width / (0.6f * kFIXED_WIDTH), size.height / (0.6f * H()));
  picture->setName("prom_img.jpg");
  picture->setScale(scale);
  picture->setPosition(kFIXED_WIDTH / 2, H() / 2);
  content->addChild(picture);
  if (modal_) modal_->setTouchHook([this] { _dimiss(); });
  // Reached only with a usable picture; create refuses the dialog otherwise.
  shown_ = true;
}

void PromotionDialog::open() {
  if (opened_ || isDismissing()) return;
  // One tap opens the link at most once. The dialog goes away even when no address is stored.
  opened_ = true;
  std::string url = UserDefaultSQL::store().getString(keys::promDsturl, "");
  if (url.empty()) {
    log("promotion: \"prom_dsturl\" is empty; no link is opened");
  } else {
    Json::Value params(Json::objectValue);
    params["url"] = url;
    Dispather::send("openURL", params);
  }
  _dimiss();
}

// ---- BigSaleDialog -----------------------------------------------------------------------

std::string BigSaleDialog::product() { return keys::specialSaleBought(); }

void BigSaleDialog::layout(Layer* content) {
  // Laying out this dialog has a side effect on the settings: pauseAds is switched off.
  UserDefaultSQL::store().setBool(keys::pauseAds, false);
  dialogs::addPicture(content, "img_dialog_bg.png", 962.5f, H() - 548);
  dialogs::addPicture(content, "img_store_title.png", 967, H() - 156);
  dialogs::addPicture(content, "img_bigsales_content.png", 1125, H() - 651.5f);
  dialogs::addCustomButton(content, "btn_buynow.png", 960, H() - 875, 1.0f, [this](Node*) { buy(); });
  dialogs::addCustomButton(content, "btn_close_big.png", 1589.5f, H() - 155.5f, 2.0f, [this](Node*) {
    if (isDismissing()) return;
    Util::playEffect("button");
    _dimiss();
  });
  timer_ = CCFiniteTimer::create();
  // The timer is the last part placed, so without it the dialog still has its pictures and
  // buttons.
  if (!timer_) return;
  wwFTConf conf;
  conf.key = "bst";
  conf.hours = 6;
  conf.withBar = false;
  // A local copy lets the lambda hold the timer itself and not depend on the dialog.
  CCFiniteTimer* timer = timer_;
  // A new period starts whenever one ends, and shows its full length at once.
  conf.onStop = [timer](int) {
    timer->consume();
    timer->check(0);
  };
  timer_->prepare(conf);
  timer_->setPosition(995, H() - 760);
  timer_->setName("bst");
  content->addChild(timer_);
}

// Sends the purchase and leaves the dialog open; it closes when a matching reply arrives.
// product() serves both as the sku sent and as the settings key marking the sale as bought.
void BigSaleDialog::buy() {
  if (isDismissing()) return;
  Util::playEffect("sfx/button");
  Json::Value params(Json::objectValue);
  params["sku"] = product();
  // The reply may come after the dialog is destroyed. The weak handle then locks to null and the
  // reply is ignored.
  auto weak = alive_.weak();
  Dispather::send("buy", params, [weak](const Json::Value& reply) {
    // Only the sale's own purchase closes it; the ledger has already marked it bought.
    const Json::Value& sku = reply.isObject() ? reply["sku"] : Json::Value::nullSingleton();
    if (!sku.isString() || sku.asString() != product()) return;
    BigSaleDialog* dialog = dialogs::lock(weak);
    if (!dialog || dialog->isDismissing()) return;
    auto& store = UserDefaultSQL::store();
    store.setBool(product(), true);
    // The bought mark is written out before the dialog starts to leave.
    store.flush();
    dialog->_dimiss();
  });
}

// ---- GoDialog ----------------------------------------------------------------------------

Node* GoDialog::machineButton(int machine) const {
  // Machines count from 1 and the vector from 0: machine 10 is buttons_[9], while 0 and 11 give
  // null.
  return machine >= 1 && machine <= static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(machine - 1)]
                                                                       : nullptr;
}

void GoDialog::layout(Layer* content) {
  dialogs::addPicture(content, "dialog_go_bg.png", 963.5f, H() - 547.5f);
  dialogs::addCustomButton(content, "btn_close_big.png", 1783.5f, H() - 110.5f, 2.0f, [this](Node*) {
    if (isDismissing()) return;
    Util::playEffect("button");
    _dimiss();
  });
  ListView* list = ListView::create({1530, 700});
  list->setDirection(ScrollView::Direction::Horizontal);
  list->setAnchorPoint({0.5f, 0.5f});
  list->setPosition(950, 540);
  list->setBounceable(true);
  list->setGravity(ListView::Gravity::Center);
  list->setItemsMargin(50);
  list->setName("machines");
  // A narrow first item, so the margin of 50 also falls before the first machine.
  Node* spacer = Node::create();
  spacer->setContentSize({5, 700});
  list->pushBackCustomItem(spacer);
  const auto& line = dialogs::machineLine();
  // Read once for the whole list, so all machines are judged against the same mission. Progress
  // made while the dialog is open does not unlock a button.
  int last = line.lastMission();
  // machineButton needs machine n at index n - 1, so the list must start empty.
  buttons_.clear();
  // Nudges that line each machine's picture up with its artwork.
  static const float pictureScale[] = {1.0f, 0.9f, 0.9f, 1.0f, 0.95f, 1.0f, 0.9f, 0.9f, 0.9f, 0.9f};
  static const float pictureShiftX[] = {0, 6, -4, 0, 3, 0, -6, 4, 0, -3};
  for (int n = 1; n <= 10; ++n) {
    Node* item = Node::create();
    item->setContentSize({450, 700});
    item->setName("machine" + std::to_string(n));
    Sprite* picture = dialogs::addPicture(item, "charactor" + std::to_string(n) + ".png", 225 + pictureShiftX[n - 1], 400);
    picture->setScale(pictureScale[n - 1]);
    // Reaching the required mission is enough: if a machine needs 20, a last mission of 19 leaves
    // it locked and 20 opens it.
    bool locked = last < line.game2task(n);
    Node* button;
    if (locked) {
      button = dialogs::addCustomButton(item, "btn_gobuy.png", 225, 90, 1.0f, [this, n](Node*) {
        // The member is read at tap time, so callers can set buyCallback after create; the same
        // holds for goAndSpinCallback below.
        if (buyCallback) buyCallback(n);
      }, modal_);
      Label* price = Label::createWithSystemFont(Util::int2Str(line.game2gems(n)), "Arial", 30);
      price->setTextColor({0, 0, 0, 255});
      price->setName("price");
      // The label is a child of the button, so its centre is worked out in the button's own
      // coordinates.
      Size s = button->getContentSize();
      price->setPosition(s.width / 2, s.height / 2);
      button->addChild(price);
    } else {
      button = dialogs::addCustomButton(item, "btn_gospin.png", 225, 90, 1.0f, [this, n](Node*) {
        if (goAndSpinCallback) goAndSpinCallback(n);
      }, modal_);
    }
    buttons_.push_back(button);
    list->pushBackCustomItem(item);
  }
  content->addChild(list);
}

// ---- BoostDialog -------------------------------------------------------------------------

BoostDialog* BoostDialog::create(int current, ButtonCallback buy, ButtonCallback select, ButtonCallback cancel) {
  auto* dialog = new (std::nothrow) BoostDialog();
  if (!dialog) return nullptr;
  // The fields are filled before init, which reads current to decide which multiplier gives its
  // place to the cancel button.
  dialog->current = current;
  dialog->buyCallback = std::move(buy);
  dialog->selectCallback = std::move(select);
  dialog->cancelCallback = std::move(cancel);
  // Autoreleased before init, so a failed init can return null without a delete; the pool frees
  // the object.
  dialog->autorelease();
  if (!dialog->init()) return nullptr;
  return dialog;
}

namespace {
// Goes down the whole subtree and gives each node the same value, replacing whatever opacity it
// had.
void setOpacityDeep(Node* node, uint8_t opacity) {
  for (Node* child : node->getChildren()) {
    child->setOpacity(opacity);
    setOpacityDeep(child, opacity);
  }
}
}  // namespace

// The fold fades the whole panel: every child, down to the menu's items.
void BoostDialog::setOpacity(uint8_t opacity) {
  // Runs at each step of the FadeTo in dismiss, because that action sets the opacity through this
  // override.
  Node::setOpacity(opacity);
  setOpacityDeep(this, opacity);
}

bool BoostDialog::init() {
  if (!Node::init()) return false;
  SpriteFrameCache::shared().addSpriteFramesWithFile("boost_btns.plist");
  DialogModal* modal = DialogModal::create();
  if (modal) {
    modal->setTouchHook([this] { dismiss(); });
    addChild(modal);
  }
  Sprite* background = Util::create("img_boost_dialog_bg.png", false);
  if (!background) background = Sprite::create();
  background->setName("img_boost_dialog_bg.png");
  Size size = background->getContentSize();
  setContentSize(size);
  setAnchorPoint({0.5f, 1.0f});
  background->setPosition(size.width / 2, size.height / 2);
  addChild(background);

  std::vector<MenuItem*> items;
  auto item = [&](const std::string& frame, float down, std::function<void(Ref*)> cb) {
    MenuItemSprite* it = Util::cretaeMenuItem(frame, std::move(cb), true);
    if (!it) {
      log("boost: frame %s is missing from boost_btns.plist", frame.c_str());
      return it;
    }
    it->setName(frame);
    it->setPosition(140, size.height - down);
    items.push_back(it);
    return it;
  };
  item("btn_boost_buy.png", 70, [this](Ref* s) { menuBuy(s); });
  for (size_t row = 0; row < kBoostMultipliers.size(); ++row) {
    const int value = kBoostMultipliers[row];
    const float down = 145 + 75 * static_cast<float>(row);
    MenuItemSprite* it = item("btn_boost" + std::to_string(value) + ".png", down, [this](Ref* s) { menuMultiplier(s); });
    if (it) {
      it->setUserTag(value);
      multipliers_.push_back(it);
    }
  }
  cancel_ = item("btn_boost_cancel.png", 145, [this](Ref* s) { menuCancel(s); });
  if (cancel_) cancel_->setVisible(false);
  for (MenuItemSprite* m : multipliers_) {
    if (cancel_ && m->getUserTag() == current) {
      m->setVisible(false);
      cancel_->setVisible(true);
      cancel_->setPosition(m->getPosition());
      cancel_->setUserObject(m);
    }
  }
  Menu* menu = Menu::createWithArray(items);
  menu->setPosition(0, 0);
  menu->setName("boost_menu");
  addChild(menu);
  setScale(1.0f, 0.0f);
  runAction(ScaleTo::create(0.3f, 1.0f, 1.0f));
  return true;
}

// Gives null for a value without a button, including one whose frame was missing.
MenuItemSprite* BoostDialog::multiplierButton(int multiplier) const {
  for (MenuItemSprite* m : multipliers_)
    if (m->getUserTag() == multiplier) return m;
  return nullptr;
}

void BoostDialog::menuBuy(Ref* sender) {
  if (dismissing_) return;
  Util::playEffect("sfx/button");
  if (buyCallback) buyCallback(static_cast<Node*>(sender));
  dismiss();
}

void BoostDialog::menuMultiplier(Ref* sender) {
  if (dismissing_) return;
  auto* button = static_cast<MenuItemSprite*>(sender);
  Util::playEffect("sfx/button");
  int value = static_cast<int>(button->getUserTag());
  // Having exactly the number is enough: for multiplier 5, 4 gems lead to the buy callback and 5
  // gems select it. No gems are deducted here.
  if (DataCenter::sharedCenter()->gems < value) {
    Util::playEffect("sfx/buyitnow");
    if (buyCallback) buyCallback(button);
  } else {
    if (cancel_) {
      // The button cancel stood in for returns before the new one is hidden. Going from 5 to 10,
      // the 5 button reappears, the 10 button disappears and cancel takes its place.
      if (auto* replaced = static_cast<Node*>(cancel_->getUserObject())) replaced->setVisible(true);
      button->setVisible(false);
      cancel_->setPosition(button->getPosition());
      cancel_->setUserObject(button);
      cancel_->setVisible(true);
    }
    // Updated before the callback, so code called from it already sees the new multiplier.
    current = value;
    if (selectCallback) selectCallback(button);
  }
  dismiss();
}

// This handler is attached to the cancel item alone, so cancel_ is set whenever it runs. It
// restores the replaced button and sets current to 0, meaning no boost, before telling the caller.
void BoostDialog::menuCancel(Ref* sender) {
  if (dismissing_) return;
  Util::playEffect("sfx/button");
  if (auto* replaced = static_cast<Node*>(cancel_->getUserObject())) replaced->setVisible(true);
  cancel_->setVisible(false);
  current = 0;
  if (cancelCallback) cancelCallback(static_cast<Node*>(sender));
  dismiss();
}

void BoostDialog::dismiss() {
  if (dismissing_) return;
  // Further taps and calls return early from here on, so the fold runs once.
  dismissing_ = true;
  // Stops an unfolding still under way, which would work against the fold.
  stopAllActions();
  // Scale and fade run together, and removal comes last so that the node stays in the scene until
  // both are done.
  runAction(Sequence::create({Spawn::create({ScaleTo::create(0.3f, 1.0f, 0.0f), FadeTo::create(0.3f, 0)}),
                              RemoveSelf::create(true)}));
}
