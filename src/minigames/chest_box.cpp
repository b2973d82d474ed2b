/*
 * Builds and animates three picture nodes and holds no prize or payment logic. A chest gets its
 * callbacks from setCallback and falls into place with show; a tap only reports to the owner, who
 * calls open, which answers through the opened callback, and later dismiss, which ends by removing
 * the node. A prize card is empty until prepare fills it. The lobby chest runs by itself from init
 * on, repeating a shake with a burst of coins.
 */
#include "minigames/chest_box.h"

#include "config/globals.h"
#include "minigames/support.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"
#include "platform/sprite.h"
#include "ui/bmfont_ex.h"
#include "ui/util.h"

using namespace engine;

namespace minigames::detail {

// Falls back to an empty sprite after one log line, so callers go on without a check for a missing
// picture.
Sprite* picture(const std::string& name) {
  if (Sprite* s = Sprite::create(name)) return s;
  log("mini-games: picture \"%s\" is missing", name.c_str());
  return Sprite::create();
}

}  // namespace minigames::detail

using minigames::detail::picture;

// ---- CCChestbox ------------------------------------------------------------------------

CCChestbox* CCChestbox::create() { return createAutoreleased<CCChestbox>(); }

bool CCChestbox::init() {
  if (!Node::init()) return false;
  chestPicture = picture("cg_chestbox_closed.png");
  Size size = chestPicture->getContentSize();
  setContentSize(size);
  setAnchorPoint({0.5f, 0.5f});
  chestPicture->setPosition({size.width / 2, size.height / 2});
  addChild(chestPicture);
  return true;
}

void CCChestbox::setCallback(Callback tap, Callback opened) {
  // The tap is bound to the picture, the same target whose listeners open removes.
  Util::cretaeMenuCustom(chestPicture, std::move(tap), 1.0f, nullptr, true, true);
  openedCallback = std::move(opened);
}

void CCChestbox::show() {
  runAction(Sequence::create({
      Spawn::create({EaseBackIn::create(MoveTo::create(0.8f, {kFIXED_WIDTH / 2, kFIXED_HEIGHT - 750})),
                     ScaleTo::create(0.8f, 1.0f)}),
      MoveBy::create(0.2f, {0, 20}),
      MoveBy::create(0.2f, {0, -20}),
      MoveBy::create(0.1f, {0, 5}),
      MoveBy::create(0.1f, {0, -5}),
  }));
}

void CCChestbox::open() {
  if (opened_) return;
  // Set before the other steps, so a second open returns early and openedCallback is scheduled
  // once per chest.
  opened_ = true;
  Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(chestPicture);
  if (!chestPicture->setTexture("cg_chestbox_opened.png")) log("mini-games: picture \"cg_chestbox_opened.png\" is missing");
  chestPicture->runAction(MoveBy::create(0.0f, {0, 30}));
  // The callback comes 0.1 s after this call, so the owner must have set its own state before
  // calling open. CGame::settle covers a scene that is left in between.
  runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([this] {
                                if (openedCallback) openedCallback(this);
                              })}));
}

void CCChestbox::dismiss(float delay) {
  runAction(Sequence::create({
      DelayTime::create(delay),
      Spawn::create({EaseBackIn::create(MoveTo::create(0.5f, {kFIXED_WIDTH / 2, 0})), ScaleTo::create(0.5f, 0.6f)}),
      RemoveSelf::create(),
  }));
}

// ---- CCReward --------------------------------------------------------------------------

CCReward* CCReward::create() { return createAutoreleased<CCReward>(); }

bool CCReward::init() { return Node::init(); }

// Call once per card, since each call adds another icon and label. Type 1, a star, has its icon
// centred at 150 and its label hidden. For other types the icon ends at x 100 and the amount
// starts at x 200.
void CCReward::prepare(int type, int64_t amount) {
  prizeType = type;
  prizeAmount = amount;
  amountLabel = CCBMFontEx::create(0, "fnt_bwin.fnt");
  if (amountLabel) {
    amountLabel->update2Value(amount, true);
    amountLabel->setVisible(type != 1);
  }
  setContentSize({300, 300});
  setAnchorPoint({0.5f, 0.5f});
  prizeIcon = picture("cg_type" + std::to_string(type) + ".png");
  prizeIcon->setPosition({150, 150});
  if (type != 1) {
    prizeIcon->setAnchorPoint({1.0f, 0.5f});
    prizeIcon->setPosition({100, 150});
    if (amountLabel) {
      amountLabel->setAnchorPoint({0.0f, 0.5f});
      amountLabel->setPosition({200, 150});
    }
  }
  addChild(prizeIcon);
  if (amountLabel) addChild(amountLabel);
}

// Passes the value on to icon and label, so that a FadeTo on the card reaches what it shows; both
// are null before prepare.
void CCReward::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  if (prizeIcon) prizeIcon->setOpacity(opacity);
  if (amountLabel) amountLabel->setOpacity(opacity);
}

// ---- LChestBox -------------------------------------------------------------------------

LChestBox* LChestBox::create() { return createAutoreleased<LChestBox>(); }

bool LChestBox::init() {
  if (!Node::init()) return false;
  boxPicture = picture("img_rg0.png");
  Size size = boxPicture->getContentSize();
  setContentSize(size);
  setAnchorPoint({0.5f, 0.5f});
  boxPicture->setPosition({size.width / 2 + 5, size.height / 2});
  addChild(boxPicture);
  if ((coinParticles = ParticleSystem::create("psx_cb_coins.plist"))) {
    coinParticles->setPosition({size.width / 2, size.height / 2 + 15});
    coinParticles->setDuration(1.0f);
    coinParticles->stopSystem();
    addChild(coinParticles);
  } else {
    log("mini-games: particles \"psx_cb_coins.plist\" are missing");
  }
  ParticleSystem* particles = coinParticles;
  // One round takes 4 s: 3 s of rest, then a 1 s shake together with a coin burst of the same
  // length.
  boxPicture->runAction(RepeatForever::create(Sequence::create({
      DelayTime::create(3.0f),
      Spawn::create({Shake::create(1.0f, 5.0f, 5.0f, 0.06f), CallFunc::create([particles] {
                       if (particles) particles->resetSystem();
                     })}),
  })));
  return true;
}

void LChestBox::setChestBoxMenuCallback(std::function<void(Node*)> callback) {
  Util::cretaeMenuCustom(boxPicture, std::move(callback), 1.0f, nullptr, true, true);
}
