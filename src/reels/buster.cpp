/*
 * Throws numbered piece and smoke sprites outwards from the node's origin, fades them out and then
 * removes the node. The configuration is stored on creation and read by start, which gives each
 * child its own randomly varied timeline and notes the durations that decide how long the node
 * itself lives.
 */
#include "reels/buster.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/actions.h"
#include "platform/texture.h"
#include "reels/draws.h"

namespace zanvik {

using namespace ::engine;

namespace {

Sprite* framedSprite(const std::string& name) {
  if (SpriteFrameCache::shared().getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
  // A missing frame yields an empty sprite, so the burst keeps its timing and the name is logged
  // once.
  reels::logOnce("CCBuster: no sprite frame \"" + name + "\"");
  return Sprite::create();
}

}  // namespace

CCBuster* CCBuster::create(const wwBusterConf& c) { return createAutoreleased<CCBuster>(c); }

bool CCBuster::init(const wwBusterConf& c) {
  if (!Sprite::init()) return false;
  conf = c;
  return true;
}

void CCBuster::start() {
  if (conf.withSound) reels::playSound(conf.sound);
  float lastPiece = 0;
  // Starts far above any puff's time, so the first puff always replaces it.
  float firstPuff = 1e9f;
  for (int i = 1; i <= conf.pieceCount; ++i) {
    Sprite* piece = framedSprite(conf.piecePrefix + std::to_string(i) + ".png");
    addChild(piece);
    const float b = static_cast<float>(reels::draw(180));
    const float d = 150.0f + static_cast<float>(reels::draw(100));
    const float f = static_cast<float>(reels::draw(100));
    const float a = b / static_cast<float>(M_PI);
    piece->setPosition(f * std::cos(a), f * std::sin(a));
    piece->setRotation(b);
    piece->setScale(0.8f + 0.4f * static_cast<float>(reels::fraction()));
    const float u = 0.5f + static_cast<float>(reels::fraction()) / 10.0f;
    const float drop = 20.0f + static_cast<float>(reels::draw(50));
    const Vec2 out(d * std::cos(a), d * std::sin(a));
    // The second move repeats the first vector, less the drop. With out = (100, 50), drop = 30 and
    // u = 0.5, the piece reaches (100, 50) after 0.2 seconds and ends at (200, 70) after 0.5,
    // fading from 0.25 onwards.
    piece->runAction(Spawn::create({Sequence::create({MoveTo::create(0.4f * u, out), MoveBy::create(0.6f * u, Vec2(out.x, out.y - drop))}),
                                    Sequence::create({DelayTime::create(0.5f * u), FadeTo::create(0.5f * u, 0)})}));
    lastPiece = std::max(lastPiece, u);
  }
  for (int i = 1; i <= conf.smokeCount; ++i) {
    Sprite* puff = framedSprite(conf.smokePrefix + std::to_string(i) + ".png");
    addChild(puff);
    const float b = static_cast<float>(reels::draw(180));
    const float d = 100.0f + static_cast<float>(reels::draw(100));
    const float f = static_cast<float>(reels::draw(100));
    const float a = b / static_cast<float>(M_PI);
    puff->setPosition(f * std::cos(a), f * std::sin(a));
    puff->setRotation(b);
    // Capped at 3: a fraction of 0.9 would give 3.3.
    puff->setScale(std::min(1.5f + 2.0f * static_cast<float>(reels::fraction()), 3.0f));
    const float t = 1.0f + static_cast<float>(reels::fraction()) / 10.0f;
    puff->runAction(Spawn::create({MoveTo::create(t, Vec2(d * std::cos(a), d * std::sin(a))),
                                   Sequence::create({DelayTime::create(t / 2), FadeTo::create(t / 2, 0)})}));
    firstPuff = std::min(firstPuff, t);
  }
  // The burst's own timeline ends with the first puff (started in the same step as the puffs,
  // so it ends with it). Without puffs nothing would take the burst away: it goes with its
  // last piece.
  const float life = conf.smokeCount > 0 ? firstPuff : lastPiece;
  // Removing the node takes its children along, so slower puffs are cut short. With no pieces and
  // no puffs the delay is 0.
  runAction(Sequence::create({DelayTime::create(life), RemoveSelf::create()}));
}

}  // namespace zanvik
