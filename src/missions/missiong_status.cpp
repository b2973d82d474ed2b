#include "missions/missiong_status.h"

#include <algorithm>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/label.h"
#include "platform/log.h"
#include "platform/media/particle_system.h"
#include "platform/misc_nodes.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "platform/storage/file_utils.h"
#include "ui/util.h"

using namespace engine;

namespace {

constexpr float kIconX = 88, kIconY = 88;
constexpr float kClipWidth = 135, kClipHeight = 128;
// The background, bar and text keep the default order 0, so the icon lies over them and the blood
// over the icon.
constexpr int kIconZ = 1, kEffectZ = 2;

}  // namespace

MissiongStatus* MissiongStatus::create() { return createAutoreleased<MissiongStatus>(); }

bool MissiongStatus::init() {
  if (!Node::init()) return false;
  setContentSize({kWidth, kHeight});
  setAnchorPoint({0.5f, 0.5f});
  // Opacity goes to each child directly (setOpacity), so it must not cascade on top of that.
  setCascadeOpacityEnabled(false);

  if (Sprite* bg = Sprite::create("mission_bg.png")) {
    bg->setName("background");
    bg->setPosition(274.5f, 88.5f);
    addChild(bg);
  } else {
    log("MissiongStatus: no picture mission_bg.png");
  }

  Sprite* barPicture = Sprite::create("mission_bar.png");
  if (!barPicture) {
    log("MissiongStatus: no picture mission_bar.png; the bar is empty");
    // The timer needs a sprite to work on, so a missing picture becomes an empty one and the panel
    // stays usable.
    barPicture = Sprite::create();
  }
  bar_ = ProgressTimer::create(barPicture);
  if (!bar_) return false;
  bar_->setName("bar");
  bar_->setType(ProgressTimer::Type::Bar);
  // With the midpoint on the left edge and change along x only, the bar grows from left to right.
  bar_->setMidpoint({0, 0.5f});
  bar_->setBarChangeRate({1, 0});
  bar_->setAnchorPoint({0, 0.5f});
  bar_->setPercentage(0);
  // The anchor is the left edge, so taking off half the width centres the bar on x 359, under the
  // text. A bar 300 wide would start at 209.
  bar_->setPosition(359 - bar_->getContentSize().width / 2, kHeight - 151);
  addChild(bar_);

  text_ = Label::createWithSystemFont("", "Arial", 30);
  if (!text_) return false;
  text_->setName("text");
  text_->setPosition(359, kHeight - 60);
  addChild(text_);
  return true;
}

// remaining counts down: 20 left of 50 gives 60 percent. The clamp covers records that disagree
// with the definition, so 60 left of 50 gives 0 instead of -20.
float MissiongStatus::percentOf(int64_t full, int64_t remaining) {
  // Without a positive full count there is no fraction: done or not done.
  if (full <= 0) return remaining <= 0 ? 100.0f : 0.0f;
  float percent = (static_cast<float>(full) - static_cast<float>(remaining)) / static_cast<float>(full) * 100.0f;
  return std::clamp(percent, 0.0f, 100.0f);
}

// Machine 3 with "10" gives "s3-wild.png"; machine 2 with "7" gives "s2-7.png".
std::string MissiongStatus::collectFrameName(int machine, const std::string& extra) {
  int64_t code = Util::atollEx(extra);
  std::string name("s");
  name.append(std::to_string(machine)).append("-");
  name.append(code == 10 ? std::string("wild") : std::to_string(code));
  return name.append(".png");
}

// Type 3 pictures are matched by their whole path, so a renamed or unlisted one is drawn without
// an offset.
Vec2 MissiongStatus::iconOffset(int type, const std::string& picture) {
  if (type == 1) return {10, 10};
  if (type != 3) return {0, 0};
  static const std::pair<const char*, Vec2> kMonsters[] = {
      {"mitypes/mitype_0.png", {10, 30}}, {"mitypes/mitype_1.png", {0, 20}},  {"mitypes/mitype_4.png", {-5, 50}},
      {"mitypes/mitype_6.png", {-30, 0}}, {"mitypes/mitype_7.png", {14, 0}}, {"mitypes/mitype_8.png", {-10, 40}},
  };
  for (const auto& [name, offset] : kMonsters)
    if (picture == name) return offset;
  return {0, 0};
}

void MissiongStatus::fill(const Task& task, bool animate) {
  std::string line = task.desc();
  float percent = percentOf(TaskManger::getInstance()->definitionCount(task.key), task.account);
  // A bar animation still running would overwrite the new percentage, and an older pulse would
  // later put back its outdated line.
  bar_->stopAllActionsByTag(kBarActionTag);
  text_->stopAllActionsByTag(kTextActionTag);
  if (animate) {
    Action* progress = bar_->runAction(ProgressTo::create(0.3f, percent));
    progress->setTag(kBarActionTag);
    Label* text = text_;
    // The new line appears only when the pulse ends, after 0.3 s, together with the bar reaching
    // its value.
    Action* pulse = text_->runAction(Sequence::create({
        ScaleTo::create(0.1f, 1.2f),
        ScaleTo::create(0.1f, 1.1f),
        ScaleTo::create(0.1f, 1.0f),
        CallFunc::create([text, line] { text->setString(line); }),
    }));
    pulse->setTag(kTextActionTag);
  } else {
    // A pulse stopped halfway may have left the text enlarged, up to 1.2.
    text_->setScale(1.0f);
    text_->setString(line);
    bar_->setPercentage(percent);
  }
  if (task.type != 5) rebuildIcon(task);
}

void MissiongStatus::rebuildIcon(const Task& task) {
  if (icon_) {
    icon_->removeFromParentAndCleanup(true);
    icon_ = nullptr;
  }
  iconCenter_ = {kIconX, kIconY};
  if (task.type == 4) {
    int machine = UserDefaultSQL::getInstance()->getIntegerForKey(keys::gameid, 1);
    std::string frame = collectFrameName(machine, task.extra);
    Sprite* symbol = Sprite::createWithSpriteFrameName(frame);
    if (!symbol) {
      log("MissiongStatus: no sheet frame %s for the collect icon", frame.c_str());
      return;
    }
    const Size& size = symbol->getContentSize();
    float scale = 1.0f;
    if (size.width > 0 && size.height > 0) scale = std::max(kClipWidth / size.width, kClipHeight / size.height);
    symbol->setScale(scale);
    symbol->setPosition(kClipWidth / 2, kClipHeight / 2);
    ClippingRectangleNode* clip = ClippingRectangleNode::create({0, 0, kClipWidth, kClipHeight});
    clip->setContentSize({kClipWidth, kClipHeight});
    clip->setAnchorPoint({0.5f, 0.5f});
    clip->setPosition(kIconX, kIconY);
    clip->setCascadeOpacityEnabled(true);
    clip->addChild(symbol);
    icon_ = clip;
  } else {
    if (task.extra.empty()) return;
    // The mission may be the cloud's: a picture name only under the asset folders (one line).
    if (!FileUtils::isSafeName(task.extra, true)) return;
    Sprite* picture = Sprite::create(task.extra);
    if (!picture) {
      log("MissiongStatus: no picture %s for the mission icon", task.extra.c_str());
      return;
    }
    Vec2 offset = iconOffset(task.type, task.extra);
    iconCenter_ = {kIconX + offset.x, kIconY + offset.y};
    picture->setPosition(iconCenter_);
    icon_ = picture;
  }
  icon_->setName("icon");
  icon_->setOpacity(getOpacity());
  addChild(icon_, kIconZ);
}

void MissiongStatus::runKillAction() {
  if (!icon_) return;
  Util::playEffect("kill");
  icon_->stopAllActionsByTag(kBlinkActionTag);
  // A blink stopped in its hidden half would otherwise leave the icon invisible.
  icon_->setVisible(true);
  constexpr int kBlinks = 8;
  constexpr float kSeconds = 1.5f;
  // Each half lasts 1.5 / 8 / 2 = 0.09375 s. The cycle ends on the shown half, so the icon is
  // visible afterwards.
  float half = kSeconds / kBlinks / 2;
  Action* blink = icon_->runAction(Repeat::create(
      Sequence::create({Hide::create(), DelayTime::create(half), Show::create(), DelayTime::create(half)}), kBlinks));
  blink->setTag(kBlinkActionTag);

  ParticleSystem* blood = ParticleSystem::create("psx/psx_evilblood.plist");
  blood->setName("blood");
  // An endless emitter would never remove itself.
  if (blood->getDuration() < 0) blood->setDuration(kSeconds);
  blood->setAutoRemoveOnFinish(true);
  blood->setPosition(iconCenter_);
  addChild(blood, kEffectZ);
}

void MissiongStatus::setOpacity(uint8_t opacity) {
  Node::setOpacity(opacity);
  // Loops over a copy of the list, so a change to the children during the loop cannot upset it.
  for (Node* child : std::vector<Node*>(getChildren())) child->setOpacity(opacity);
}
