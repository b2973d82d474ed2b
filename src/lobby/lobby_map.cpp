#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <set>

#include <json/reader.h>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "lobby/lobby.h"
#include "lobby/seams.h"
#include "lobby/title.h"
#include "missions/machine_table.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "platform/storage/settings_store.h"
#include "platform/texture.h"
#include "ui/layer_para.h"
#include "ui/scene_table.h"
#include "ui/sprite_x.h"
#include "ui/util.h"

using namespace engine;

namespace bezier {

Curve setup(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  Curve c;
  c.p0 = p0;
  c.q1 = (p1 - p0) * 3.0f;
  c.q2 = (p2 - p1) * 3.0f - c.q1;
  c.q3 = p3 - p0 - c.q1 - c.q2;
  return c;
}

Vec2 calc(const Curve& c, float t) {
  float t2 = t * t, t3 = t2 * t;
  return c.q3 * t3 + c.q2 * t2 + c.q1 * t + c.p0;
}

}  // namespace bezier

namespace {

float H() { return kFIXED_HEIGHT; }
UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }

// Table points as (x, y-from-the-top); the map turns them into (x, H − y).
constexpr float kNodes[missions::kMapNodeCount][2] = {
    {215, 796.5},   {641, 683.5},   {1074, 564.5},  {1468, 762.5},  {1877, 845.5},  {2292, 736.5},  {2628, 449.5},
    {2804, 801.5},  {3224, 622.5},  {3650, 442.5},  {4053, 652.5},  {4511, 736.5},  {4907, 521.5},  {5380, 661.5},
    {5856, 653.5},  {6266, 767},    {6686, 643},    {7100, 767},    {7551, 634.5},  {8013, 670.5},  {8435, 720.5},
    {8829, 590.5},  {9288, 597.5},  {9715, 671.5},  {10127, 512.5}, {10530, 722.5}, {10988, 806.5}, {11384, 591.5},
    {11857, 731.5}, {12333, 723.5}, {12743, 837},   {13163, 713},   {13561, 532.5}, {13970, 449.5}, {14385, 558.5},
    {14884, 477.5}, {15317, 672.5}, {15743, 852.5}, {16146, 642.5}, {16604, 558.5}, {17000, 773.5}, {17473, 633.5},
    {17949, 641.5}, {18359, 528},   {18779, 652},   {19200, 852.5}, {19620, 642.5}, {20040, 558.5}, {20460, 773.5},
    {20880, 633.5}, {21300, 641.5}, {21720, 528},   {22200, 652},   {22620, 852.5}, {23060, 642.5}, {23480, 558.5},
    {23900, 773.5}, {24320, 633.5}, {24740, 641.5}, {25160, 528},   {25580, 652},   {26000, 852.5}, {26500, 642.5},
};

// x and y are a table point like those in kNodes. dx and dy place the spin button inside the
// character: dx from its horizontal middle, dy from its lower edge.
struct CharacterRow {
  float x, y, dx, dy;
};
constexpr CharacterRow kCharacters[missions::kMachineCount] = {
    {217.5, 513, 0, 115}, {1870, 551, -10, 70},  {4037, 372, 8, 70},   {6686, 350, 28, 70},   {9715, 372, 13, 70},
    {12743, 551, -28, 130}, {15743, 513, 18, 70}, {19200, 500, 0, 70}, {22620, 513, -20, 75}, {26000, 500, 0, 70},
};

// Tries a loaded frame, then a file, then an empty sprite, so that callers can set names and
// positions without a null check.
Sprite* frameOrEmpty(const std::string& name) {
  if (SpriteFrameCache::shared().getSpriteFrameByName(name)) return Sprite::createWithSpriteFrameName(name);
  if (Sprite* s = Sprite::create(name)) return s;
  return Sprite::create();
}

// The map layer is moved by minus the window offsets, which cancels the canvas's shift. Table
// points therefore need the offsets added back, plus a left margin of 200.
Vec2 mapOrigin() { return {Util::offsetX() + 200, Util::offsetY()}; }

// last is included, so a last of 18 gives 19 names, from 0 to 18.
std::vector<std::string> framesOf(const std::string& prefix, int last) {
  std::vector<std::string> names;
  for (int j = 0; j <= last; ++j) names.push_back(prefix + std::to_string(j) + ".png");
  return names;
}

}  // namespace

// An index outside the table gives a default point instead of reading past the array.
Vec2 Lobby1::nodePoint(int k) {
  if (k < 0 || k >= missions::kMapNodeCount) return {};
  return {kNodes[k][0], H() - kNodes[k][1]};
}

// Machines count from 1 while the table counts from 0, hence the - 1 here and in the getters
// below.
Vec2 Lobby1::characterPoint(int machine) {
  if (machine < 1 || machine > missions::kMachineCount) return {};
  return {kCharacters[machine - 1].x, H() - kCharacters[machine - 1].y};
}

Lobby1* Lobby1::create() { return createAutoreleased<Lobby1>(); }

// The layer is made first, so a failed init returns null and not an empty scene. The canvas has
// the fixed layout size and is placed at the window offsets, which the title, panel and map take
// into account in their own positions.
Scene* Lobby1::scene() {
  Lobby1* layer = create();
  if (!layer) return nullptr;
  Scene* scene = Scene::create();
  scene->setName("lobby");
  auto* canvas = LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setName("canvas");
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  canvas->addChild(layer);
  scene->addChild(canvas);
  return scene;
}

std::vector<Json::Value> Lobby1::parseRoaders(const std::string& text) {
  std::vector<Json::Value> kept;
  if (text.empty()) return kept;
  Json::Value root;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception& e) {  // jsoncpp throws past its nesting limit
    log("lobby: \"fb_roaders\" cannot be read (%s); no other players on the map", e.what());
    return kept;
  }
  if (!parsed || !root.isArray()) {
    log("lobby: \"fb_roaders\" is not a JSON array; no other players on the map");
    return kept;
  }
  std::set<std::string> seen;
  int skipped = 0;
  for (const Json::Value& entry : root) {
    if (!entry.isObject() || !entry["userid"].isString()) {
      ++skipped;
      continue;
    }
    if (!seen.insert(entry["userid"].asString()).second) continue;
    kept.push_back(entry);
    if (static_cast<int>(kept.size()) == missions::kMapNodeCount) break;
  }
  if (skipped) log("lobby: %d \"fb_roaders\" entries skipped: not objects or without a text \"userid\"", skipped);
  return kept;
}

// Computes the dots of one road segment, expecting a to lie left of b. The 50 units taken off both
// ends keep the dots clear of the node pictures' centres.
std::vector<Vec2> Lobby1::calc(Vec2 a, Vec2 b, int n) {
  std::vector<Vec2> points;
  if (n <= 0) return points;
  a.x += 50;
  b.x -= 50;
  float dy = std::fabs(b.y - a.y), dx = std::fabs(b.x - a.x);
  // Compares height with width. Equal x values count as infinitely steep, and two equal points as
  // flat, which avoids a division by zero.
  float ratio = dx > 0 ? dy / dx : (dy > 0 ? INFINITY : 0);
  Vec2 p1(a.x, b.y), p2(b.x, a.y);
  // On a steep segment the control points would lie almost on the line between the ends, so they
  // are pushed sideways by 0.6 of the height to keep a bend.
  if (ratio > 5) {
    p1.x = a.x + 0.6f * dy;
    p2.x = b.x - 0.6f * dy;
  }
  // The same for a flat segment, pushed up and down. From node 13 to 14, dx is 476 - 100 = 376 and
  // dy is 8, a ratio of about 0.02, so the control points move by 0.6 * 376 = 225.6.
  if (ratio < 0.2f) {
    p1.y = a.y + 0.6f * dx;
    p2.y = b.y - 0.6f * dx;
  }
  bezier::Curve curve = bezier::setup(a, p1, p2, b);
  float step = 1.0f / static_cast<float>(n);
  // With n = 10 the rounded steps add up to slightly more than 1 after ten additions, so ten
  // points result and the end point is not sampled.
  for (float t = 0; t <= 1.0f; t += step) points.push_back(bezier::calc(curve, t));
  return points;
}

void Lobby1::buildMap() {
  Size design = Director::getInstance()->getWinSize();
  Size full(14.5f * kFIXED_WIDTH + 2 * design.width, design.height);
  Size scroll(14.5f * kFIXED_WIDTH, design.height);
  // The callbacks are virtual calls on this object, so a subclass can change what a layer holds
  // without replacing buildMap.
  map_ = CCLayerPara::create(
      full, scroll, [this](Layer* layer, float factor) { addBgs(layer, factor); }, [this](Layer* layer) { addSels(layer); },
      [this](Layer* layer) { addBetweens(layer); }, false);
  // Without a map the lobby still works: the offset getters answer 0 and the scrolling methods
  // return early.
  if (!map_) return;
  map_->setName("map");
  map_->setBounceEnabled(true);
  // Cancels the canvas's shift so that the map covers the whole window, margins included.
  map_->setPosition(-Util::offsetX(), -Util::offsetY());
  // Beneath everything else the lobby holds: the social and more-coins panels unfold at z −1.
  addChild(map_, kMapZ);
  // onGame stores this value when a machine is opened, so the map returns to where the player left
  // it.
  float offset = UserDefaultSQL::store().getFloat(keys::plpx, 0);
  if (!std::isfinite(offset)) {
    log("lobby: \"plpx\" is not a finite number; the map starts at 0");
    offset = 0;
  }
  setMapOffset(offset);
  // Read back after clamping, so it is the offset really used and may differ from the stored one.
  entryOffset_ = getMapOffset();
}

// Offsets are 0 at the left end and negative further right. The outer min covers a map narrower
// than the view, where a positive minimum would give std::clamp a lower bound above its upper one.
float Lobby1::minMapOffset() const {
  if (!map_) return 0;
  return std::min(0.0f, map_->getScrollView()->minContainerOffset().x);
}

float Lobby1::getMapOffset() const { return map_ ? map_->getContentOffset().x : 0; }

// Answers 0 for a missing node, which is also a possible position; call getNode first to tell them
// apart.
float Lobby1::nodeCanvasX(int k) const {
  Sprite* node = getNode(k);
  return node ? Util::convert1to2(node, this).x : 0;
}

void Lobby1::setMapOffset(float x) {
  if (!map_) return;
  // std::clamp would let a NaN through, since comparisons with it are false.
  if (!std::isfinite(x)) x = 0;
  map_->setContentOffset(std::clamp(x, minMapOffset(), 0.0f), 0);
}

// Lays tiles edge to edge, starting factor window widths left of 0. Pictures 1 to 12 repeat. The
// six multiples of 13 up to 80 are skipped without moving x, so they leave no gap, and 74 tiles
// result.
void Lobby1::addBgs(Layer* layer, float factor) {
  Size design = Director::getInstance()->getWinSize();
  float x = -factor * design.width, scale = Util::scale();
  for (int i = 1; i <= 80; ++i) {
    if (i % 13 == 0) continue;
    Sprite* tile = frameOrEmpty("lobby_bg" + std::to_string(i % 13) + ".jpg");
    tile->setAnchorPoint({0, 0.5f});
    tile->setScale(scale);
    tile->setPosition(x, design.height / 2);
    layer->addChild(tile);
    // The width is scaled like the tile itself, otherwise neighbours would overlap or drift apart.
    x += tile->getContentSize().width * scale;
    ++tileCount_;
  }
}

void Lobby1::addBetweens(Layer*) {}

// Fills the main layer in three passes: machines, road nodes with their extras, then dots. The
// other players are parsed first, because the node pass pairs player k with node k.
void Lobby1::addSels(Layer* layer) {
  roaders_ = parseRoaders(settings()->getStringForKey(keys::fbRoaders, ""));
  TaskManger* line = TaskManger::getInstance();
  int current = line->getLastTask().taskId();
  int total = line->getTotalTaskCount();
  Vec2 origin = mapOrigin();
  // The range test comes first, so getTask is not asked for a mission outside the line; such a
  // mission counts as unfinished.
  auto finished = [&](int mission) { return mission >= 0 && mission < total && line->getTask(mission).isOver(); };

  for (int i = 1; i <= missions::kMachineCount; ++i) {
    Sprite* character = frameOrEmpty("charactor" + std::to_string(i) + ".png");
    character->setName("charactor" + std::to_string(i));
    character->setPosition(characterPoint(i) + origin);
    if (i == 4) character->setFlippedX(true);
    layer->addChild(character);
    characters_[i - 1] = character;
    Sprite* button = Util::cretaeMenuCustom("btn_selector_spin.png", [this](Node* n) { menuGame(n); }, 1.0f, nullptr, false);
    // An empty sprite replaces a button that could not be made, so the calls below still have a
    // target.
    if (!button) button = Sprite::create();
    button->setName("spin");
    // The tag carries the machine number, which menuGame reads back on a press.
    button->setUserTag(i);
    const CharacterRow& row = kCharacters[i - 1];
    button->setPosition(character->getContentSize().width / 2 + row.dx, row.dy);
    character->addChild(button);
    spinButtons_[i - 1] = button;
    int m = game2task(i);
    // A finished machine shows its button, the current one shows it with an idle animation on top,
    // and a machine still ahead shows the character alone.
    if (finished(m)) {
      button->setVisible(true);
    } else if (m == current && m < total) {
      button->setVisible(true);
      if (Sprite* idle = Util::createSpriteWithAnimation(framesOf("idlespin/idlespin", 18), false, 0.1f, true)) {
        idle->setName("idlespin");
        idle->setScale(0.4f, 0.6f);
        idle->setPosition(button->getContentSize().width / 2, button->getContentSize().height / 2);
        button->addChild(idle);
        idleSpins_[i - 1] = idle;
      }
    } else {
      button->setVisible(false);
    }
  }

  // Loaded before the nodes and dots, whose pictures are looked up among the loaded frames first.
  SpriteFrameCache::shared().addSpriteFramesWithFile("dots_selectors.plist");
  std::string ownId = settings()->getStringForKey(keys::fbid, "");
  nodes_.assign(missions::kMapNodeCount, nullptr);
  portraits_.assign(missions::kMapNodeCount, nullptr);
  // -1 stands for no draw taken, which remains so for the player's own entry; 0 and 1 record the
  // result of a draw.
  portraitDraws_.assign(roaders_.size(), -1);
  const int last = missions::kMapNodeCount - 1;
  for (int k = 0; k <= last; ++k) {
    Vec2 at = nodePoint(k) + origin;
    Sprite* node = frameOrEmpty("img_selector0.png");
    node->setName("n_" + std::to_string(k));
    node->setPosition(at);
    layer->addChild(node);
    nodes_[k] = node;
    if (k == last) {
      // The end of the road answers the same whatever the progress.
      if (SpriteFrameCache::shared().getSpriteFrameByName("img_selector2.png")) node->setSpriteFrame("img_selector2.png");
      Util::cretaeMenuCustom(node, [](Node*) { Device::messageBox("Coming soon", kAPP_NAME); }, 1.0f, nullptr, true, true);
    } else if (finished(k)) {
      // Finished nodes change their picture but get no press handler; past machines are reached
      // through their spin buttons.
      if (SpriteFrameCache::shared().getSpriteFrameByName("img_selector1.png")) node->setSpriteFrame("img_selector1.png");
    } else if (k < total) {
      Task task = line->getTask(k);
      // Type 5 is the mission that onGame opens as the reward game. The chest is shown while that
      // mission is unfinished, whether current or still ahead.
      if (task.type == 5) {
        if (Node* box = lobby::createChestBox([] { Device::messageBox("REACH HERE TO GET YOUR HUGE BONUS.", kAPP_NAME); })) {
          box->setName("chest" + std::to_string(k));
          // Half of both heights is added, so the chest stands on the node's upper edge.
          box->setPosition(at.x, at.y + node->getContentSize().height / 2 + box->getContentSize().height / 2);
          layer->addChild(box, 1);
        }
      }
      if (k == current) {
        if (SpriteFrameCache::shared().getSpriteFrameByName("img_selector2.png")) node->setSpriteFrame("img_selector2.png");
        // menuTask reads the mission from this tag.
        node->setUserTag(k);
        Util::cretaeMenuCustom(node, [this](Node* n) { menuTask(n); }, 1.0f, nullptr, true, true);
        // Delayed because buildMap sets map_ and restores the stored offset after the layers are
        // made; scrolling from here would come too early.
        scheduleOnce([this, node](float) { scrollNodeIntoView(node); }, 0.1f, "scroll_current");
        if (Sprite* card = Util::createSpriteWithAnimation(framesOf("cca/current_card_animation", 31), false, 0.06f, true)) {
          card->setName("current_card");
          card->setPosition(at.x - 2, at.y + 6);
          card->setVisible(false);
          card->setOpacity(0);
          // The card appears a second later, after the scroll to the current node.
          card->runAction(Sequence::create({DelayTime::create(1.0f), Show::create(), FadeIn::create(1.0f)}));
          layer->addChild(card, 1);
          currentCard_ = card;
        }
      }
    }
    if (k < static_cast<int>(roaders_.size())) {
      const Json::Value& fbidValue = roaders_[k]["fbid"];
      // A missing fbid, or one that is not text, becomes an empty string here, since asString is
      // not meant for every JSON type.
      std::string fbid = fbidValue.isString() ? fbidValue.asString() : std::string();
      if (fbid != ownId) {
        // The two lowest bits give 0 to 3 and only 0 fails, so three draws in four ask for a
        // portrait.
        bool drawn = (lrand48() & 3) != 0;
        portraitDraws_[k] = drawn ? 1 : 0;
        // The id is checked before addPortrait, which builds the picture address from it.
        if (drawn && !Title::isSocialId(fbid)) log("lobby: other player %d has no usable \"fbid\"; no portrait", k);
        else if (drawn) addPortrait(layer, k, at, fbid);
      }
    }
  }

  Vec2 shift = origin;
  // 62 segments of ten dots make 620. z -1 puts them beneath the nodes, and calc works on bare
  // table points, so the origin is added afterwards.
  for (int k = 0; k < last; ++k) {
    for (Vec2 p : calc(nodePoint(k), nodePoint(k + 1), kDotsPerSegment)) {
      Sprite* dot = frameOrEmpty("img_dot0.png");
      dot->setPosition(p + shift);
      layer->addChild(dot, -1);
      ++dotCount_;
    }
  }
}

// Prepares a hidden frame that showPortrait reveals once the photo has arrived; after a failed
// download it stays hidden.
void Lobby1::addPortrait(Layer* layer, int k, Vec2 at, const std::string& fbid) {
  Sprite* frame = frameOrEmpty("fbroader_bg.png");
  frame->setName("portrait" + std::to_string(k));
  frame->setAnchorPoint({0.5f, 0});
  frame->setVisible(false);
  frame->setOpacity(0);
  frame->setScale(0);
  frame->setCascadeOpacityEnabled(true);
  frame->setCascadeColorEnabled(true);
  // Neighbouring portraits alternate: odd nodes have theirs 100 to the right and above, even nodes
  // 100 to the left and below. The anchor is at the bottom, so half the height is subtracted to
  // centre the frame on that point.
  float s = k % 2 ? 100.0f : -100.0f;
  Size size = frame->getContentSize();
  frame->setPosition(at.x + s, at.y + s - size.height / 2);
  layer->addChild(frame, 2);
  // Recorded before the photo is made, so getPortrait returns the frame even when it has no photo.
  portraits_[k] = frame;
  CCSpriteX* photo = CCSpriteX::create("fbroader_defaut.png", Title::profilePictureUrl(fbid), fbid, false, true);
  if (!photo) return;
  photo->setName("photo");
  photo->setPosition(size.width / 2, size.height * 0.6f + 2.5f);
  frame->addChild(photo, -1);
  // Downloads start 0.1 seconds apart along the road, so node 12 begins after 1.2 seconds and they
  // do not all start together.
  frame->runAction(Sequence::create({DelayTime::create(static_cast<float>(k) * 0.1f), CallFunc::create([this, frame, photo] {
                                       photo->fecth([this, frame](const std::string&, bool ok) {
                                         if (ok) showPortrait(frame);
                                       });
                                     })}));
}

void Lobby1::showPortrait(Node* portrait) {
  // A portrait already visible is left alone, so a second call does not replay the animation.
  if (!portrait || portrait->isVisible()) return;
  portrait->setVisible(true);
  // The fade takes 0.3 seconds while the frame grows to 1.1 and pulses once more, 0.78 seconds in
  // all, ending at scale 1.
  portrait->runAction(Spawn::create({FadeIn::create(0.3f), Sequence::create({ScaleTo::create(0.6f, 1.1f), ScaleTo::create(0.06f, 1),
                                                                             ScaleTo::create(0.06f, 1.1f), ScaleTo::create(0.06f, 1)})}));
}

Sprite* Lobby1::getCharacter(int machine) const {
  return machine >= 1 && machine <= missions::kMachineCount ? characters_[machine - 1] : nullptr;
}
Node* Lobby1::getSpinButton(int machine) const {
  return machine >= 1 && machine <= missions::kMachineCount ? spinButtons_[machine - 1] : nullptr;
}
Node* Lobby1::getIdleSpin(int machine) const {
  return machine >= 1 && machine <= missions::kMachineCount ? idleSpins_[machine - 1] : nullptr;
}
Node* Lobby1::getPortrait(int k) const {
  return k >= 0 && k < static_cast<int>(portraits_.size()) ? portraits_[k] : nullptr;
}

// Leaves the map alone when the node is at least 60 units inside both edges, otherwise moves it to
// the middle. In a window 1920 wide, a node at 2500 changes the offset by 960 - 2500 = -1540. Near
// the ends of the map the clamp in setMapOffset can leave it off centre.
void Lobby1::scrollNodeIntoView(Node* node) {
  if (!map_ || !node) return;
  Vec2 at = Util::convert1to2(node, this);
  float width = Director::getInstance()->getWinSize().width;
  if (at.x < kScrollPaddingX || at.x > width - kScrollPaddingX) setMapOffset(getMapOffset() + width / 2 - at.x);
}

// Expects the mission in the node's user tag; a null or a ref that is not a node is ignored.
void Lobby1::menuTask(Ref* ref) {
  auto* node = dynamic_cast<Node*>(ref);
  if (!node) return;
  Util::playEffect("sfx/button");
  int mission = static_cast<int>(node->getUserTag());
  settings()->setIntegerForKey(keys::taskid, mission);
  onGame(mission);
}

void Lobby1::menuGame(Ref* ref) {
  auto* node = dynamic_cast<Node*>(ref);
  if (!node) return;
  // The button's tag is a machine, but menuTask wants a mission, so a temporary node carries the
  // translated number. RefPtr holds it for the length of the call.
  RefPtr<Node> task(Node::create());
  task->setUserTag(game2task(static_cast<int>(node->getUserTag())));
  menuTask(task.get());
}

void Lobby1::onGame(int mission) {
  if (leaving_) return;  // a second press during the fade would open the machine twice
  // Machine and scroll offset are written and flushed before the next scene is opened, together
  // with the mission stored by the caller.
  settings()->setIntegerForKey(keys::gameid, task2game(mission));
  UserDefaultSQL::store().setFloat(keys::plpx, getMapOffset());
  settings()->flush();
  Task task = TaskManger::getInstance()->getTask(mission);
  auto* director = Director::getInstance();
  if (task.type == 5) {
    if (Scene* next = scenes::open(scenes::Opener::RewardGame)) {
      // Set after the scene has been made, so if opening fails the lobby stays and can be pressed
      // again.
      leaving_ = true;
      director->replaceSceneWithFade(next, 1.0f);
    }
  } else if (Scene* next = scenes::open(scenes::Opener::LoadingGame)) {
    leaving_ = true;
    director->replaceScene(next);
  }
}

void Lobby1::describe(Json::Value& out) const {
  Lobby::describe(out);
  out["offset"] = getMapOffset();
}
