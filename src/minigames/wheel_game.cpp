#include "minigames/wheel_game.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "ads/ad_players.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "minigames/support.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "play/celebrations/celebrations.h"
#include "services/dispather.h"
#include "ui/bmfont_ex.h"
#include "ui/scene_table.h"
#include "ui/util.h"

using namespace engine;
using minigames::detail::picture;

namespace {

UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }
DataCenter* ledger() { return DataCenter::sharedCenter(); }
long nextDraw() { return lrand48(); }

// Wraps a game in a scene with a transparent canvas moved by the screen offsets. A null game
// leaves the canvas empty.
Scene* canvasScene(Layer* game) {
  Scene* scene = Scene::create();
  auto* canvas = LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setPosition({Util::offsetX(), Util::offsetY()});
  scene->addChild(canvas);
  if (game) canvas->addChild(game);
  return scene;
}

}  // namespace

// ---- the wheel -------------------------------------------------------------------------

bool WheelGame::init() {
  Dispather::event(eventName());
  if (!Layer::init()) return false;
  Util::playBackMusic("bonus_bg", true);
  sum = 0;
  spinCount = 0;
  // Has to come before wheelWin, which reads the multiplier. The virtual call reaches the subclass
  // because init runs after construction, not inside a constructor.
  prepareMultiplier();
  win = minigames::wheelWin(sum, multiplier);

  const float W = kFIXED_WIDTH, H = kFIXED_HEIGHT;
  Sprite* bg = picture(backgroundPicture());
  bg->setPosition({W / 2, H / 2});
  bg->setScale(Util::scale());
  addChild(bg);
  Sprite* panel = picture("img_bonus_game_win.png");
  panel->setPosition({925.5f, H - 511.5f});
  addChild(panel);
  Sprite* base = picture("img_bonus_game_round_bg.png");
  base->setPosition({487.5f, H - 629});
  addChild(base);
  wheel = picture("img_bonus_game_round.png");
  wheel->setPosition({487.5f, H - 629});
  // Starts at a random angle from 25 to 384 degrees. rotate reads the real angle back before each
  // turn, so no start position needs to be remembered.
  wheel->setRotation(static_cast<float>(lrand48() % 360 + 25));
  addChild(wheel);
  Sprite* arrow = picture("img_bonus_game_arrow.png");
  arrow->setPosition({487.5f, H - 629});
  addChild(arrow);
  Sprite* gameTitle = picture("img_bonus_game_title.png");
  gameTitle->setPosition({1021.5f, H - 110.5f});
  addChild(gameTitle);
  leftButton = picture("btn_bonus_game0.png");
  leftButton->setPosition({870.5f, H - 293.5f});
  // The tag tells rotate which button was pressed: 1 is the right one, and other values count as
  // 0, the left one.
  leftButton->setUserTag(0);
  leftButton->setName("left");
  addChild(leftButton);
  rightButton = picture("btn_bonus_game1.png");
  rightButton->setPosition({1156.5f, H - 293.5f});
  rightButton->setUserTag(1);
  rightButton->setName("right");
  addChild(rightButton);
  for (Sprite* button : {leftButton, rightButton})
    Util::cretaeMenuCustom(button, [this](Node* pressed) { rotate(pressed); }, 1.0f, nullptr, true, true);
  if ((sumLabel = CCBMFontEx::create(0, "fnt_bgame.fnt"))) {
    sumLabel->setPosition({485.5f, H - 650});
    addChild(sumLabel);
  }
  if ((winLabel = CCBMFontEx::create(0, "fnt_bwin.fnt"))) {
    winLabel->setPosition({1431.5f, H - 915});
    addChild(winLabel);
  }
  segmentValues = minigames::kSegmentValues;
  return true;
}

float WheelGame::wheelRotation() const { return wheel->getRotation(); }

void WheelGame::rotate(Node* pressed) {
  // Presses during a spin, or after the game has ended, are ignored at once: the buttons'
  // own pause only starts 0.1 s after a press.
  if (spinning_ || over_ || !pressed) return;
  spinning_ = true;
  Util::playEffect("button");
  ++spinCount;
  const int button = pressed->getUserTag() == 1 ? 1 : 0;
  Util::disableButton(rightButton, false);
  Util::disableButton(leftButton, false);

  std::vector<std::string> fire;
  for (int k = 0; k < 12; ++k) fire.push_back("bonus_fire/selectedfire" + std::to_string(k) + ".png");
  if (Sprite* flame = Util::createSpriteWithAnimation(fire, false, 0.06f, true)) {
    flame->setPosition(pressed->getPosition());
    addChild(flame);
    flame->runAction(Sequence::create({DelayTime::create(2.0f), FadeTo::create(3.0f, 0), RemoveSelf::create()}));
  }

  const int segment = chooseSegment(button);
  lastSegment_ = segment;
  sum += segmentValues[static_cast<size_t>(segment)];
  win = minigames::wheelWin(sum, multiplier);
  if (segment % 2 != button && win > 0) holdDecidedWin();
  const float turn = static_cast<float>(minigames::wheelTurn(wheel->getRotation(), segment));
  wheel->runAction(Sequence::create({
      Spawn::create({CallFunc::create([] { Util::playEffect("sp_roll"); }),
                     Sequence::create({EaseSineInOut::create(RotateBy::create(4.0f, turn)), DelayTime::create(0.1f)})}),
      DelayTime::create(1.0f),
      CallFunc::create([this, segment, button] { settle(segment, button); }),
  }));
}

// Both buttons are enabled again even when this spin ends the game; from then on over_ makes
// rotate ignore presses.
void WheelGame::settle(int segment, int button) {
  spinning_ = false;
  Util::enableButton(leftButton);
  Util::enableButton(rightButton);
  if (sumLabel) sumLabel->update2Value(sum, true);
  if (winLabel) winLabel->update2Value(win, true);
  // The sound follows the total win so far, not this spin's gain: 99 plays the short one, 100 to
  // 499 the middle one, 500 and up the long one.
  Util::playEffect(win < 100 ? "sfx/coins_get_short" : win < 500 ? "sfx/coins_get_mid" : "sfx/coins_get_long");
  // Parity is that of the segment's index, not of its value. Button 1 with segment 5 goes on (5 %
  // 2 is 1); button 1 with segment 4 ends the game. The missed segment's value has already been
  // added to sum, so it is paid too.
  if (segment % 2 == button) return;
  end();
}

// A win is credited at the start of the 6 s the dialog is given, not at their end, so the coins do
// not depend on the wait finishing. With nothing won there is neither credit nor dialog, and
// finish runs at once.
void WheelGame::end() {
  over_ = true;
  if (win > 0) {
    runAction(Sequence::create({
        CallFunc::create([this] {
          credit();
          if (WinDialog* dialog = WinDialog::create()) addChild(dialog);
        }),
        DelayTime::create(6.0f),
        CallFunc::create([this] {
          Util::stopBackMusic();
          finish();
        }),
    }));
  } else {
    Util::stopBackMusic();
    finish();
  }
}

void WheelGame::credit() {
  settings()->setStringForKey(keys::winCoins, Util::int2Str(win));
  ledger()->releaseWin();  // the credit's flush clears the held sum
  ledger()->addChips(win, true, "bonus game");
}

// left_ limits the advertisement draw, onLeave and the save to the first exit, while the base
// class is told of every one. The draw is 0 to 99, so the default of 50 prepares an advertisement
// about half the time, and a setting of 0 does so never.
void WheelGame::onExit() {
  if (!left_) {
    left_ = true;
    if (lrand48() % 100 < settings()->getIntegerForKey(keys::bgamead, 50)) FullAdPlayerBase::prepare("Quests");
    onLeave();
    ledger()->pfSaveGameData({});
  }
  Layer::onExit();
}

// ---- the reward game -------------------------------------------------------------------

RGame* RGame::create() { return createAutoreleased<RGame>(); }

Scene* RGame::scene() { return canvasScene(RGame::create()); }

// Only an unfinished type 5 mission with a key counts. Otherwise the multiplier is 0, so the game
// can be played but ends without credit, and hasMission_ keeps countMission away from the task.
void RGame::prepareMultiplier() {
  int id = settings()->getIntegerForKey(keys::taskid, 0);
  task_ = TaskManger::getInstance()->getTask(id);
  hasMission_ = task_.type == 5 && !task_.isOver() && !task_.key.empty();
  if (!hasMission_) {
    log("reward game: \"taskid\" %d is not an open reward mission (type %d, %lld to go); it pays nothing", id,
        task_.type, static_cast<long long>(task_.account));
    multiplier = 0;
    return;
  }
  multiplier = Util::atollEx(task_.extra);
  if (multiplier < 0) {
    log("reward game: mission %d has a negative multiplier \"%s\"; it pays nothing", id, task_.extra.c_str());
    multiplier = 0;
  }
}

int RGame::chooseSegment(int button) { return minigames::rewardSegment(nextDraw, sum, button); }

// Called from both credit and finish; counted_ makes the second call do nothing. After a win the
// mission is counted with the credit, after a game without one in finish.
void RGame::countMission() {
  if (counted_) return;
  counted_ = true;
  if (hasMission_) {
    task_.dec();  // stores the record and flushes the store, with whatever else is pending
  } else {
    settings()->flush();
  }
}

void RGame::credit() {
  // The balance is written without its own flush so that the mission's flush carries both.
  settings()->setStringForKey(keys::winCoins, Util::int2Str(win));
  DataCenter* l = ledger();
  l->addChips(win, false, "wheel");
  settings()->setStringForKey(keys::chips, Util::int2Str(l->chips));
  l->markUnsynced();
  // Comes after the settings above because its flush is what writes them out; a value set later
  // would wait for another flush.
  countMission();
  l->pfSaveGameData({});
}

// A game that won nothing still uses up the mission here. If no lobby scene can be opened, the
// current scene stays.
void RGame::finish() {
  countMission();
  if (Scene* lobby = scenes::open(scenes::Opener::LoadingLobby)) Director::getInstance()->replaceScene(lobby);
}

// ---- the bonus game --------------------------------------------------------------------

BonusGame* BonusGame::create() { return createAutoreleased<BonusGame>(); }

Scene* BonusGame::scene() { return canvasScene(BonusGame::create()); }

// A total bet that was never stored counts as 1000, and a negative one is cut to 0 so that it
// cannot take coins away.
void BonusGame::prepareMultiplier() {
  std::string text = settings()->getStringForKey(keys::totalbet, "1000");
  multiplier = Util::atollEx(text);
  if (multiplier < 0) {
    log("bonus game: negative total bet \"%s\"; it pays nothing", text.c_str());
    multiplier = 0;
  }
}

int BonusGame::chooseSegment(int button) { return minigames::bonusSegment(nextDraw, spinCount, button); }

// Returns to the scene below, so the game must have been pushed, whereas RGame replaces the
// running scene.
void BonusGame::finish() { Director::getInstance()->popScene(); }

// Runs from onExit rather than finish, so the flag is set whichever way the scene is left.
void BonusGame::onLeave() { settings()->setBoolForKey(keys::backFromBonus, true); }

// Decided 5.1 s before the credit: saved now, so that a kill meanwhile pays it at the next load.
void BonusGame::holdDecidedWin() {
  ledger()->holdWin(win, "bonus game");
  settings()->flush();
}
