#include "dialogs/store_dialog.h"

#include <cstdlib>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "platform/device.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "services/dispather.h"
#include "ui/util.h"

using namespace engine;

namespace {
float H() { return kFIXED_HEIGHT; }
// Rows count from the bottom: row 0 lies at H() - 788 and row 5, the top one, at H() - 398.
float rowY(int row) { return H() - 788 + 78.0f * static_cast<float>(row); }
}  // namespace

StoreDialog* StoreDialog::create(int page) {
  auto* dialog = new (std::nothrow) StoreDialog(page);
  if (!dialog) return nullptr;
  if (!dialog->init()) {
    delete dialog;
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

// layout() clears this callback, so it has to be set after the layout has run.
void StoreDialog::setUserDataChangeCallback(std::function<void()> callback) { userDataChangeCallback = std::move(callback); }

void StoreDialog::buildPage(Layer* pageLayer, const char* background, bool coins) {
  dialogs::addPicture(pageLayer, background, 966, H() - 530);
  Sprite* highlight = dialogs::addPicture(pageLayer, "img_coins_selection.png", 451.5f, rowY(5));
  (coins ? coinsHighlight : gemsHighlight) = highlight;
  dialogs::addMenuItem(pageLayer, "btn_buynow.png", 960, H() - 875, [this, coins](Ref*) {
    if (coins) buyCoins();
    else buyGems();
  });
  // The place in the table is the row number: the bottom row gets ".cp001" and the top row
  // ".cp006".
  static const char* coinSuffix[] = {".cp001", ".cp002", ".cp003", ".cp004", ".cp005", ".cp006"};
  static const char* gemSuffix[] = {".bt001", ".bt002", ".bt003", ".bt004", ".bt005", ".bt006"};
  auto& ids = coins ? coinIdentifiers : gemIdentifiers;
  ids.clear();
  std::vector<MenuItem*> rows;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(kAPP_PACKAGE + (coins ? coinSuffix[i] : gemSuffix[i]));
    MenuItem* row = MenuItem::create([this, coins](Ref* sender) {
      int r = static_cast<int>(static_cast<Node*>(sender)->getUserTag());
      if (coins) selectCoins(r);
      else selectGems(r);
    });
    // The row is a bare touch area over the page picture; 68 high at a spacing of 78 leaves 10
    // between neighbours.
    row->setContentSize({1126, 68});
    row->setAnchorPoint({0.5f, 0.5f});
    row->setPosition(967, rowY(i));
    row->setUserTag(i);
    row->setName("row" + std::to_string(i));
    rows.push_back(row);
  }
  Menu* rowMenu = Menu::createWithArray(rows);
  rowMenu->setPosition(0, 0);
  rowMenu->setName("rows");
  pageLayer->addChild(rowMenu);
}

void StoreDialog::placeHighlights() {
  if (coinsHighlight) coinsHighlight->setPosition(451.5f, rowY(coinsSelection));
  if (gemsHighlight) gemsHighlight->setPosition(451.5f, rowY(gemsSelection));
}

void StoreDialog::layout(Layer* content) {
  auto& store = UserDefaultSQL::store();
  store.setBool(keys::pauseAds, false);
  dialogs::addPicture(content, "img_dialog_bg.png", 962.5f, H() - 548);
  dialogs::addPicture(content, "img_store_title.png", 967, H() - 156);

  gemsPage = Layer::create();
  coinsPage = Layer::create();
  gemsPage->setName("gems_page");
  coinsPage->setName("coins_page");
  content->addChild(gemsPage);
  content->addChild(coinsPage);

  MenuItem* coinsTab = MenuItem::create([this](Ref*) { showCoinsPage(); });
  MenuItem* gemsTab = MenuItem::create([this](Ref*) { showGemsPage(); });
  // Each tab is 523 wide, so they cover x 432 to 955 and 977 to 1500 without overlapping.
  for (auto [tab, x, name] : {std::tuple{coinsTab, 693.5f, "coins_tab"}, std::tuple{gemsTab, 1238.5f, "gems_tab"}}) {
    tab->setContentSize({523, 93});
    tab->setAnchorPoint({0.5f, 0.5f});
    tab->setPosition(x, H() - 280.5f);
    tab->setName(name);
  }
  Menu* tabs = Menu::create({coinsTab, gemsTab});
  tabs->setPosition(0, 0);
  tabs->setName("tabs");
  content->addChild(tabs);

  dialogs::addCustomButton(content, "btn_close_big.png", 1589.5f, H() - 155.5f, 2.0f, [this](Node*) { close(); });

  buildPage(coinsPage, "img_coins_bg.png", true);
  buildPage(gemsPage, "img_gems_bg.png", false);
  coinsSelection = 5;
  gemsSelection = 5;
  placeHighlights();
  coinsPage->setVisible(page == 1);
  gemsPage->setVisible(page != 1);
  userDataChangeCallback = nullptr;

  int draw = static_cast<int>(lrand48() % 100);
  // The draw is 0 to 99, so the default 50 offers the video about half the time, 0 never and 100
  // always.
  if (draw < store.getInt(keys::storevideo, 50)) {
    auto weak = alive_.weak();
    chain_ = RewardVideoPlayerBase::prepare([weak] { onVideoSuccess(weak); }, [] { onVideoFailure(); });
    videoButton_ = dialogs::addCustomButton(content, "btn_store_video.png", 1451, H() - 877.5f, 1.0f,
                                            [this](Node*) { playVideo(); });
    // The hint is shown once: the flag is cleared and flushed before the animation starts.
    if (store.getBool(keys::bubleTips, true)) {
      store.setBool(keys::bubleTips, false);
      store.flush();
      bubble_ = dialogs::addPicture(content, "btn_store_bubble.png", 1463, H() - 835);
      // The anchor on the lower edge makes the bubble grow upwards out of that point.
      bubble_->setAnchorPoint({0.3f, 0});
      bubble_->setScale(0);
      bubble_->runAction(Sequence::create({DelayTime::create(0.3f), ScaleTo::create(0.6f, 1.0f)}));
    }
  }
}

void StoreDialog::selectCoins(int row) {
  Util::playEffect("sfx/button");
  // A row outside 0 to 5 is ignored, which keeps the lookup in buyCoins() within the list.
  if (row < 0 || row > 5) return;
  coinsSelection = row;
  placeHighlights();
}

void StoreDialog::selectGems(int row) {
  Util::playEffect("sfx/button");
  if (row < 0 || row > 5) return;
  gemsSelection = row;
  placeHighlights();
}

// Each page keeps its own selection, so changing tabs loses neither.
void StoreDialog::showCoinsPage() {
  Util::playEffect("sfx/button");
  coinsPage->setVisible(true);
  gemsPage->setVisible(false);
}

void StoreDialog::showGemsPage() {
  Util::playEffect("sfx/button");
  coinsPage->setVisible(false);
  gemsPage->setVisible(true);
}

namespace {
// A purchase on a device that cannot keep the account would land where no later launch looks.
bool refusedHere() {
  if (DataCenter::sharedCenter()->canSell()) return false;
  engine::log("store: the account is not on this device's disk; nothing is sold");
  engine::Device::messageBox("This device cannot save the game: progress is kept online", kAPP_NAME);
  return true;
}
}  // namespace

void StoreDialog::buyCoins() {
  Util::playEffect("sfx/button");
  if (refusedHere()) return;
  Json::Value params(Json::objectValue);
  params["sku"] = coinIdentifiers.at(static_cast<size_t>(coinsSelection));
  Dispather::send("buy", params);
}

void StoreDialog::buyGems() {
  Util::playEffect("sfx/button");
  if (refusedHere()) return;
  Json::Value params(Json::objectValue);
  params["sku"] = gemIdentifiers.at(static_cast<size_t>(gemsSelection));
  Dispather::send("buy", params);
}

void StoreDialog::playVideo() {
  Util::playEffect("button");
  // Only the first player of the chain is started; an empty chain does nothing.
  if (!chain_.empty()) chain_.front()->play();
}

void StoreDialog::close() {
  if (isDismissing()) return;
  Util::playEffect("sfx/button");
  _dimiss();
}

// The reward is paid before the dialog is looked up, so closing the store does not lose it.
void StoreDialog::onVideoSuccess(std::weak_ptr<StoreDialog*> weak) {
  Dispather::event("rewardvideo");
  int reward = UserDefaultSQL::store().getInt(keys::videoRewards, 1000);
  if (reward > 0) {
    DataCenter::sharedCenter()->addChips(reward, true, "video");
  } else {
    log("store: \"video_rewards\" is %d; the video pays nothing", reward);
  }
  Util::playEffect("sfx/coins_get_long");
  StoreDialog* store = dialogs::lock(weak);
  if (store && !store->isDismissing() && store->userDataChangeCallback) {
    // The copy keeps the function alive even if the callback replaces or clears the member.
    auto callback = store->userDataChangeCallback;
    callback();
  }
}

void StoreDialog::onVideoFailure() { Device::messageBox("Video is not ready, Just wait for a while", kAPP_NAME); }
