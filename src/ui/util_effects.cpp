// Util's visual effects: frame-step pictures, the wave, coin and gem flights, the music fade.
#include <array>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "ui/util.h"
#include "platform/actions.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "ui/flight_paths.h"
#include "ui/music_control.h"

using namespace engine;

// The first name gives the sprite its opening picture, and the steps then run through the entire
// list, that first name included. An empty list or a sprite that can't be created gives null.
// Without forever the sprite removes itself after the last step, so the caller must not count on
// it staying.
Sprite* UtilUi::createSpriteWithAnimation(const std::vector<std::string>& names, bool fromSheet, float delay,
                                        bool forever) {
  if (names.empty()) return nullptr;
  Sprite* sprite = create(names[0], fromSheet);
  if (!sprite) return nullptr;
  ActionInterval* steps = nullptr;
  if (fromSheet) {
    Animation* animation = Animation::createWithFrameNames(names, delay);
    steps = animation ? Animate::create(animation) : nullptr;
  } else {
    std::vector<FiniteTimeAction*> parts;
    for (const auto& name : names) {
      // The name is captured by value because the callback runs in later frames, when the caller's
      // list may be gone.
      parts.push_back(CallFuncN::create([name](Node* node) { static_cast<Sprite*>(node)->setTexture(name); }));
      parts.push_back(DelayTime::create(delay));
    }
    steps = Sequence::create(parts);
  }
  // With no steps to run, the sprite stays as a still picture and is not removed by itself.
  if (!steps) return sprite;
  if (forever) sprite->runAction(RepeatForever::create(steps));
  else sprite->runAction(Sequence::create({steps, RemoveSelf::create()}));
  return sprite;
}

// Both ends count: first 1, last 3 and prefix "a" give a1.png, a2.png and a3.png.
Animate* UtilUi::createBatchAnimation(int first, int last, const std::string& prefix, float delay) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(prefix + std::to_string(i) + ".png");
  Animation* animation = Animation::createWithFrameNames(names, delay);
  return animation ? Animate::create(animation) : nullptr;
}

// Squash across and stretch up, then the reverse: both axes move together.
ActionInterval* UtilUi::wave(float a, float b, float d) {
  // With a 0.1, b 0.2 and d 1, half a second goes to scale (0.9, 1.2) and half a second to (1.1,
  // 0.8), where the node is left.
  float h = d / 2;
  return Sequence::create({ScaleTo::create(h, 1 - a, 1 + b), ScaleTo::create(h, 1 + a, 1 - b)});
}

Action* UtilUi::waveForEver(float pause, float a, float b, float d) {
  return RepeatForever::create(Sequence::create({wave(a, b, d), DelayTime::create(pause)}));
}

namespace {

// The segments run one after another, and the last one is joined by the shrink and a full turn.
// With three segments, two fly alone, done runs, and then the third flies, so done comes one
// segment before the arrival.
ActionInterval* flight(const ui::FlightPath& path, Vec2 from, Vec2 to, const std::function<void()>& done,
                       bool fade) {
  auto segments = ui::mapFlightPath(path, from, to);
  std::vector<FiniteTimeAction*> parts;
  for (size_t i = 0; i + 1 < segments.size(); ++i) parts.push_back(BezierTo::create(ui::kFlightSegmentSeconds, segments[i]));
  if (done) parts.push_back(CallFunc::create(done));
  // Reading back() needs a path with at least one segment.
  std::vector<FiniteTimeAction*> last = {BezierTo::create(ui::kFlightSegmentSeconds, segments.back()),
                                         ScaleTo::create(ui::kFlightSegmentSeconds, 0),
                                         RotateBy::create(ui::kFlightSegmentSeconds, 360)};
  if (fade) last.push_back(FadeTo::create(ui::kFlightSegmentSeconds, 0));
  parts.push_back(Spawn::create(last));
  parts.push_back(RemoveSelf::create());
  return Sequence::create(parts);
}

}  // namespace

ActionInterval* UtilUi::flyPathCoins(Vec2 from, Vec2 to, std::function<void()> done) {
  return flight(ui::coinsPath(), from, to, done, true);
}

ActionInterval* UtilUi::flyPathGems(Vec2 from, Vec2 to, std::function<void()> done) {
  return flight(ui::gemsPath(), from, to, done, false);
}

// The volume drops in four equal steps. With d 2 it is 0.8 at once, 0.6 after 0.5 s, 0.4 after 1 s
// and 0.2 after 1.5 s, and the music stops after 2 s. Full volume returns only after the stop, so
// the jump is not heard but the next track is.
void UtilUi::step2MuteMusic(Node* node, float d) {
  if (!node) return;
  auto& music = ui::musicControl();
  if (!music.isPlaying || !music.isPlaying()) return;
  if (!UserDefaultSQL::store().getBool(keys::musicOn, true)) return;
  // Each step fetches the control and tests its setter when it runs, not when the sequence is
  // built.
  auto volume = [](float v) { return CallFunc::create([v] { if (auto& m = ui::musicControl(); m.setVolume) m.setVolume(v); }); };
  float q = d / 4;
  node->runAction(Sequence::create({
      volume(0.8f), DelayTime::create(q), volume(0.6f), DelayTime::create(q), volume(0.4f), DelayTime::create(q),
      volume(0.2f), DelayTime::create(q), CallFunc::create([] { if (auto& m = ui::musicControl(); m.stop) m.stop(); }),
      volume(1.0f),
  }));
}

ActionInterval* UtilUi::createDelayFunc(float d, std::function<void()> fn) {
  return Sequence::create({DelayTime::create(d), CallFunc::create(std::move(fn))});
}

Vec2 UtilUi::convert1to2(const Node* a, const Node* b) {
  if (!a) return {};
  // A position is given in the parent's space, so the parent converts it; without a parent it
  // already counts as world space.
  Vec2 world = a->getParent() ? a->getParent()->convertToWorldSpace(a->getPosition()) : a->getPosition();
  return b ? b->convertToNodeSpace(world) : world;
}
