/*
 * Shows a three-digit slot whose result is fixed when the spin starts; what follows is display.
 * spin draws the digits and runs one action chain on slotBackground: whirl for 3 s, stop on the
 * drawn digits, wait 2 s, then report the prize through prizeCallback. spinning_ is set for the
 * whole chain, so spins cannot overlap.
 */
#include "minigames/slot_bonus.h"

#include <cstdlib>
#include <string>

#include "platform/actions.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"
#include "platform/misc_nodes.h"
#include "platform/sprite.h"
#include "minigames/support.h"
#include "ui/util.h"

using namespace engine;

namespace {

constexpr int kShakeTag = 71;

Sprite* pictureOrEmpty(const std::string& name) { return minigames::detail::picture(name); }
Sprite* digitSprite(int digit) {
  std::string frame = std::to_string(digit) + ".png";
  if (Sprite* s = Sprite::createWithSpriteFrameName(frame)) return s;
  log("slot bonus: digit frame \"%s\" is missing", frame.c_str());
  return Sprite::create();
}

}  // namespace

SBGame* SBGame::create() { return createAutoreleased<SBGame>(); }

bool SBGame::init() {
  if (!Node::init()) return false;
  Sprite* background = pictureOrEmpty("sb_bg.png");
  Size size = background->getContentSize();
  float w = size.width, h = size.height;
  setContentSize(size);
  setAnchorPoint({0.5f, 0.5f});
  background->setPosition({w / 2, h / 2});
  addChild(background);

  // Cuts the turning light, the coins and the heap off at the panel's edges.
  auto* clip = ClippingRectangleNode::create(Rect{0, 0, w, h});
  clip->setContentSize(size);
  addChild(clip);

  light = pictureOrEmpty("sb_light.png");
  light->setPosition({w / 2 + 5, h / 2});
  light->setBlendFunc(BlendFunc::additive());
  clip->addChild(light);
  turnLight(3.0f);

  slotBackground = pictureOrEmpty("sb_slotbg.png");
  slotBackground->setPosition({w / 2, h / 2 + 10});
  clip->addChild(slotBackground);
  float sh = slotBackground->getContentSize().height;
  const Vec2 places[3] = {{147, sh - 130}, {198, sh - 133}, {248, sh - 127}};
  const float rotations[3] = {15.0f, 0.0f, -15.0f};
  for (size_t i = 0; i < 3; ++i) {
    // Starts from shown_, so the sprites and shownDigits agree before the first spin.
    digitSprites[i] = digitSprite(shown_[i]);
    digitSprites[i]->setPosition(places[i]);
    digitSprites[i]->setRotation(rotations[i]);
    slotBackground->addChild(digitSprites[i]);
  }

  Sprite* heap = pictureOrEmpty("sb_coins_static.png");
  heap->setAnchorPoint({0.5f, 0.0f});
  heap->setPosition({w / 2, -5});
  clip->addChild(heap);

  if ((coinParticles = ParticleSystem::create("psx_cb_coins.plist"))) {
    coinParticles->setPosition({w / 2, h / 2 - 5});
    coinParticles->setDuration(3.0f);
    coinParticles->setStartSize(30.0f);
    coinParticles->stopSystem();
    clip->addChild(coinParticles);
  } else {
    log("slot bonus: particles \"psx_cb_coins.plist\" are missing");
  }
  return true;
}

// The old rotation is stopped first; two running at once would add up their speeds.
void SBGame::turnLight(float secondsPerTurn) {
  light->stopAllActions();
  light->runAction(RepeatForever::create(RotateBy::create(secondsPerTurn, 360.0f)));
}

void SBGame::spin() {
  if (spinning_) return;
  spinning_ = true;
  // Drawn before the whirl begins, because randCols takes values from the same lrand48 sequence.
  // The copy d carries this result through the whole chain.
  digits_ = minigames::slotDigits([] { return lrand48(); });
  const minigames::SlotDigits d = digits_;
  Util::playEffect("sb_roll");
  auto* shake = Shake::create(3.0f, 3.0f, 3.0f, 0.001f);
  auto* sequence = Sequence::create({
      Spawn::create({shake, CallFunc::create([this] { startRandCols(); })}),
      CallFunc::create([this, d] { stopRandCols(d.first, d.second, d.third); }),
      DelayTime::create(2.0f),
      CallFunc::create([this, d] { onSpinOver(d.first, d.second, d.third); }),
  });
  sequence->setTag(kShakeTag);
  slotBackground->runAction(sequence);
  if (coinParticles) coinParticles->resetSystem();
  turnLight(1.0f);
}

void SBGame::startRandCols() {
  schedule([this](float dt) { randCols(dt); }, kRandColsKey);
}

void SBGame::randCols(float) {
  for (size_t i = 0; i < 3; ++i) showDigit(i, static_cast<int>(lrand48() % 10));
}

void SBGame::stopRandCols(int x, int y, int z) {
  // Must come before the digits are set, or the next randCols would overwrite the result.
  unschedule(kRandColsKey);
  showDigit(0, x);
  showDigit(1, y);
  showDigit(2, z);
}

void SBGame::showDigit(size_t which, int digit) {
  // Recorded even when the frame below is missing, so shownDigits follows the logic and not the
  // picture.
  shown_[which] = digit;
  // Only the frame changes: the sprite keeps its rotation and scale.
  if (!digitSprites[which]->setSpriteFrame(std::to_string(digit) + ".png")) return;
}

void SBGame::onSpinOver(int x, int y, int z) {
  // Cleared before the callback, which therefore sees the spin as finished.
  spinning_ = false;
  // Three equal digits pay a special prize: 7, 7, 7 gives 77000 coins and 50 gems. Otherwise the
  // number counts tenfold: 1, 2, 2 gives 1220 coins and no gems.
  minigames::SlotPrize prize = minigames::slotPrize({x, y, z});
  if (prizeCallback) {
    ++reported_;
    prizeCallback(prize.coins, prize.gems);
  }
  turnLight(3.0f);
}
