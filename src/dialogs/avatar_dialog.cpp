/*
 * Shows a horizontal strip of avatar pictures over a dimmed screen and reports taps through two
 * callbacks. init builds the dimmer, the panel and its list, and starts the opening animation;
 * close calls closeCallback and plays the reverse. The static lobby handlers do the saving:
 * lobbySelect stores each pick under lcavatar, and lobbyClose compares that with lcavatarOld to
 * decide whether the user data has to be saved.
 */
#include "dialogs/avatar_dialog.h"

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "ui/dialog_interface.h"
#include "ui/util.h"

using namespace engine;

bool AvatarDialog::init() {
  if (!Layer::init()) return false;
  selectionCallback = nullptr;
  closeCallback = nullptr;
  Size design = Director::getInstance()->getWinSize();
  dimmer_ = LayerColor::create({0, 0, 0, 0}, design.width, design.height);
  dimmer_->setPosition(-Util::offsetX(), -Util::offsetY());
  dimmer_->setName("dimmer");
  addChild(dimmer_);

  panel_ = Node::create();
  panel_->setContentSize({956, 188});
  // The scale animations work around the anchor, so the panel grows from and shrinks to a point on
  // its top edge, right of its middle.
  panel_->setAnchorPoint({0.8f, 1.0f});
  // The anchor sits 0.3 of the width right of and half the height above the centre.
  panel_->setPosition(kFIXED_WIDTH / 2 - 280 + 0.3f * 956, kFIXED_HEIGHT - 120 + 0.5f * 188);
  panel_->setName("panel");
  // Starts folded to nothing; the ScaleTo at the end of init opens it.
  panel_->setScale(0);
  addChild(panel_);

  Sprite* background = Util::create("avatars/avatars_bg.png", false);
  if (!background) background = Sprite::create();
  background->setName("avatars/avatars_bg.png");
  background->setPosition(956 / 2.0f, 188 / 2.0f);
  panel_->addChild(background);

  modal_ = DialogModal::create();
  if (modal_) {
    modal_->setTouchHook([this] { close(); });
    panel_->addChild(modal_);
  }

  list_ = ListView::create({0.99f * 956, 0.88f * 188});
  list_->setDirection(ScrollView::Direction::Horizontal);
  list_->setAnchorPoint({0.5f, 0.5f});
  list_->setPosition(0.99f * 956 / 2, 0.88f * 188 / 2);
  list_->setCascadeOpacityEnabled(true);
  list_->setBounceable(true);
  list_->setGravity(ListView::Gravity::Center);
  list_->setItemsMargin(20);
  list_->setName("avatars");
  // A one-unit first item, so that the item margin also separates the first picture from the
  // list's edge.
  Node* spacer = Node::create();
  spacer->setContentSize({1, 140});
  list_->pushBackCustomItem(spacer);
  for (int i = 0; i < 20; ++i) {
    std::string file = "avatars/avata" + std::to_string(i) + ".png";
    Node* item = Node::create();
    item->setContentSize({140, 140});
    item->setCascadeOpacityEnabled(true);
    Sprite* picture = Util::create(file, false);
    if (!picture) picture = Sprite::create();
    picture->setName(file);  // the file name travels with the picture
    picture->setPosition(70, 70);
    item->addChild(picture);
    Util::cretaeMenuCustom(
        picture,
        [this](Node* p) {
          // Taps during the closing animation are dropped. The callback is read at tap time, so it
          // can be assigned after create.
          if (!closing_ && selectionCallback) selectionCallback(p);
        },
        1.0f, nullptr, false, true);
    // Pushed in loop order, so index i matches the number in the file name; avatar(i) relies on
    // it.
    avatars_.push_back(picture);
    list_->pushBackCustomItem(item);
  }
  panel_->addChild(list_);

  dimmer_->runAction(FadeTo::create(0.3f, 120));
  panel_->runAction(ScaleTo::create(0.3f, 1.0f));
  return true;
}

Node* AvatarDialog::avatar(int i) const {
  return i >= 0 && i < static_cast<int>(avatars_.size()) ? avatars_[static_cast<size_t>(i)] : nullptr;
}

void AvatarDialog::close() {
  if (closing_) return;
  // Set before the callback runs, so a callback that calls close again returns at once.
  closing_ = true;
  if (closeCallback) {
    // Runs a copy, so the callback may replace or clear closeCallback while it is executing.
    auto callback = closeCallback;
    callback();
  }
  // Ends an opening animation still in progress, which would otherwise pull the scale and opacity
  // against the closing one.
  panel_->stopAllActions();
  dimmer_->stopAllActions();
  panel_->runAction(Sequence::create({ScaleTo::create(0.3f, 0.0f), RemoveSelf::create(true)}));
  dimmer_->runAction(Sequence::create({FadeTo::create(0.3f, 0), RemoveSelf::create(true)}));
}

// Writes lcavatar and leaves lcavatarOld alone; the difference between the two is what lobbyClose
// looks for.
std::function<void(Node*)> AvatarDialog::lobbySelect(std::function<void(const std::string&)> updateAvatar) {
  return [updateAvatar](Node* picture) {
    Util::playEffect("sfx/button");
    const std::string& name = picture->getName();
    if (updateAvatar) updateAvatar(name);
    auto* settings = UserDefaultSQL::getInstance();
    settings->setStringForKey(keys::lcavatar, name);
    settings->flush();
  };
}

std::function<void()> AvatarDialog::lobbyClose() {
  return [] {
    auto* settings = UserDefaultSQL::getInstance();
    std::string now = settings->getStringForKey(keys::lcavatar, kPARSE_DEFAULT_LCAVATAR);
    std::string old = settings->getStringForKey(keys::lcavatarOld, kPARSE_DEFAULT_LCAVATAR);
    // Several picks lead to one save at closing, and going back to the first picture before
    // closing leads to none.
    if (now == old) return;
    settings->setStringForKey(keys::lcavatarOld, now);
    DataCenter::sharedCenter()->pfSaveUserData({});
  };
}
