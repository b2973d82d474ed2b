// The lobby map: content, states, the road, portraits, scrolling and leaving for a machine.
#include <cmath>

#include <gtest/gtest.h>

#include "lobby_fixture.h"
#include "platform/director.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "ui/layer_para.h"
#include "ui/sprite_x.h"

using namespace engine;

namespace mzo::testing {
namespace {

// Each test writes progress or map data into the store, enters the lobby so that it builds itself
// from those values, and then checks nodes, road, portraits or scroll offset. Store writes
// therefore come before enterLobby(), and a test that changes progress enters again. Timed effects
// are checked by advancing the clock, and departures by reading the stored task, machine and
// offset, then the running scene. The curve and player-list tests call static functions and need
// no scene.
float H() { return kFIXED_HEIGHT; }

using MapTest = LobbyTest;

// Mission 4 is the first mission of machine 2, so machine 1 is already passed and keeps a plain
// button, while machine 2 is the one in play and gets the idle animation.
TEST_F(MapTest, CurrentMissionFourAnimatesMachineTwo) {
  setCurrent(4);
  Lobby1* lobby = enterLobby();
  ASSERT_NE(lobby, nullptr);
  EXPECT_TRUE(lobby->getSpinButton(1)->isVisible());
  EXPECT_EQ(lobby->getIdleSpin(1), nullptr) << "machine 1 plain";
  EXPECT_TRUE(lobby->getSpinButton(2)->isVisible());
  ASSERT_NE(lobby->getIdleSpin(2), nullptr);
  EXPECT_FLOAT_EQ(lobby->getIdleSpin(2)->getScaleX(), 0.4f);
  EXPECT_FLOAT_EQ(lobby->getIdleSpin(2)->getScaleY(), 0.6f);
  // Machines beyond the current one keep their button nodes, but hidden, so code that looks a
  // button up must not take its existence to mean the machine is open.
  for (int m = 3; m <= 10; ++m) EXPECT_FALSE(lobby->getSpinButton(m)->isVisible()) << m;
  EXPECT_TRUE(lobby->getCharacter(4)->isFlippedX());
  EXPECT_FALSE(lobby->getCharacter(5)->isFlippedX());
  EXPECT_EQ(lobby->getSpinButton(6)->getPosition(), Vec2(210 - 28, 130));
  EXPECT_EQ(lobby->getCharacter(1)->getPosition(), Vec2(217.5f + 200, H() - 513));
}

// Covers the start, the middle, the last node and a value past the end. With 62 or 70 no node in 0
// to 61 equals the current one, so all of them show as finished, while node 62 keeps the same
// picture in every case.
TEST_F(MapTest, NodesShowProgressAndTheLastOneIsComingSoon) {
  for (int current : {0, 30, 62, 70}) {
    setCurrent(current);
    // Recorded messages outlive a lobby. Without clearing, the second pass would find two "Coming
    // soon" texts instead of one.
    engine::Device::clearRecordedMessageBoxes();
    Lobby1* lobby = enterLobby();
    for (int k = 0; k < 62; ++k) {
      const char* expect = k < current ? "img_selector1.png" : k == current ? "img_selector2.png" : "img_selector0.png";
      EXPECT_EQ(lobby->getNode(k)->getPictureName(), expect) << current << " " << k;
    }
    EXPECT_EQ(lobby->getNode(62)->getPictureName(), "img_selector2.png") << current;
    // A value far past the end relies on the map clamping it to its last position, which brings
    // node 62 on screen. The frame that follows lets the scroll take effect before the tap.
    lobby->setMapOffset(-1e9f);
    frame();
    ASSERT_TRUE(tapNode(lobby->getNode(62))) << current;
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Coming soon"})) << current;
    EXPECT_EQ(director()->getRunningScene()->getName(), "lobby");
  }
}

// The box is a sibling of the node, named after the mission number, and exists only while that
// mission lies ahead. Pressing it explains the bonus and does not start the mission.
TEST_F(MapTest, UnreachedRewardMissionCarriesAChestBox) {
  Lobby1* lobby = enterLobby();  // mission 3 is a reward mission, not yet reached
  Node* layer = lobby->getNode(3)->getParent();
  Node* box = layer->getChildByName("chest3");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getPosition(), Vec2(lobby->getNode(3)->getPositionX(), lobby->getNode(3)->getPositionY() + 55 + 60));
  frame();
  ASSERT_TRUE(tapNode(box));
  EXPECT_EQ(messageTexts(), (std::vector<std::string>{"REACH HERE TO GET YOUR HUGE BONUS."}));
  // Progress 5 puts mission 3 behind the player. The lobby is entered again because the boxes are
  // decided while the map is built.
  setCurrent(5);
  lobby = enterLobby();
  EXPECT_EQ(lobby->getNode(3)->getParent()->getChildByName("chest3"), nullptr) << "finished: no box";
}

// The 620 dots are ten for each of the 62 gaps between nodes 0 and 62, matching the ten points
// that calc() returns for a count of 10.
TEST_F(MapTest, RoadHasItsTilesAndDots) {
  Lobby1* lobby = enterLobby();
  EXPECT_EQ(lobby->getTileCount(), 74);
  EXPECT_EQ(lobby->getDotCount(), 620);
  Layer* back = lobby->getMap()->getBackLayer();
  ASSERT_EQ(back->getChildrenCount(), 74u);
  auto* first = static_cast<Sprite*>(back->getChildren()[0]);
  auto* thirteenth = static_cast<Sprite*>(back->getChildren()[12]);
  EXPECT_EQ(first->getPictureName(), "lobby_bg1.jpg");
  EXPECT_EQ(thirteenth->getPictureName(), "lobby_bg1.jpg") << "i = 14: 14 % 13";
  float factor = lobby->getMap()->getBackFactor();
  // The back layer scrolls by its own factor, so the first tile starts one screen width times that
  // factor to the left. The next tile is 400 further right.
  EXPECT_FLOAT_EQ(first->getPositionX(), -factor * 1920);
  EXPECT_FLOAT_EQ(back->getChildren()[1]->getPositionX(), -factor * 1920 + 400);
  EXPECT_EQ(first->getAnchorPoint(), Vec2(0, 0.5f));
  const Size full = lobby->getMap()->getScrollView()->getInnerContainerSize();
  // 14.5 × 1920 = 27840. Less one visible width of 1920 this leaves 25920, the furthest the map
  // can scroll.
  EXPECT_FLOAT_EQ(full.width, 14.5f * 1920);
}

// Both ends are pulled in by 50 along x, so 215 to 641 becomes 265 to 591. The ratio of rise to
// width is 113 / 326, about 0.35, which is neither flat nor steep, and the control points stay as
// they are.
TEST_F(MapTest, CurveBetweenTheFirstNodesNeedsNoAdjustment) {
  Vec2 a(215, 283.5f), b(641, 396.5f);
  auto points = Lobby1::calc(a, b, 10);
  ASSERT_EQ(points.size(), 10u) << "the accumulated step passes 1 before landing on it";
  // Shortened ends; plain control points (a.x, b.y) and (b.x, a.y).
  Vec2 p0(265, 283.5f), p1(265, 396.5f), p2(591, 283.5f), p3(591, 396.5f);
  // The parameter is summed in float just as the curve does it, so both sides carry the same
  // rounding. Ten additions of 0.1f end slightly above 1, which is why the loop yields ten points
  // and not eleven.
  float t = 0;
  for (size_t i = 0; i < points.size(); ++i, t += 0.1f) {
    float u = 1 - t;
    Vec2 expect = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    EXPECT_NEAR(points[i].x, expect.x, 1e-2) << i;
    EXPECT_NEAR(points[i].y, expect.y, 1e-2) << i;
  }
  EXPECT_EQ(points.front(), p0);
  // The last point belongs to t = 0.9, about (581.9, 368.9), clearly short of the end at (591,
  // 396.5).
  EXPECT_GT(std::hypot(points.back().x - p3.x, points.back().y - p3.y), 1.0f) << "the end is not among them";
}

TEST_F(MapTest, CurveAdjustsSteepAndFlatSegments) {
  // Flat: ratio < 0.2 lifts the first control point by 0.6 dx.
  auto flat = Lobby1::calc({0, 0}, {1100, 0}, 2);
  // A step of 0.5 is exact in binary, so t takes the values 0, 0.5 and 1 and the end point is
  // included. A count of 2 gives three points, whereas a count of 10 gives ten.
  ASSERT_EQ(flat.size(), 3u);
  // t = 0.5 with P1 = (50, 600), P2 = (1050, -600): y = 0.375 (600 - 600) = 0, x = 550.
  EXPECT_NEAR(flat[1].x, 550, 1e-3);
  EXPECT_NEAR(flat[1].y, 0, 1e-3);
  auto steep = Lobby1::calc({0, 0}, {110, 500}, 2);
  // dx = 10, dy = 500: P1.x = 50 + 300, P2.x = 60 - 300; x(0.5) = 0.125·50 + 0.375·350 + 0.375·(-240) + 0.125·60
  EXPECT_NEAR(steep[1].x, 0.125f * 50 + 0.375f * 350 + 0.375f * -240 + 0.125f * 60, 1e-3);
  // A count of zero or less has no usable step and gives an empty curve.
  EXPECT_TRUE(Lobby1::calc({0, 0}, {1, 1}, 0).empty());
  EXPECT_TRUE(Lobby1::calc({0, 0}, {1, 1}, -4).empty());
  // Pulling in both ends by 50 leaves this segment a width of 0 (50 to 50), and the next one too
  // (350 to 350). The rise-to-width ratio then has a zero divisor, and the loop must still deliver
  // its ten points.
  EXPECT_EQ(Lobby1::calc({0, 0}, {100, 0}, 10).size(), 10u) << "a zero ratio segment";
  EXPECT_EQ(Lobby1::calc({300, 0}, {400, 50}, 10).size(), 10u) << "a zero-width segment after shortening";
}

// Of six entries two survive. The number 3, the entry without a userid and the one with a numeric
// userid are malformed; the second "u1" is merely a repeat, so the log counts three skipped
// entries and not four.
TEST_F(MapTest, OtherPlayersKeepTheFirstOfEachUserAndSkipBadEntries) {
  auto kept = Lobby1::parseRoaders(
      R"([{"userid":"u1","fbid":"11"},{"userid":"u1","fbid":"99"},3,{"fbid":"5"},{"userid":7},{"userid":"u2","fbid":"22"}])");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["fbid"].asString(), "11");
  EXPECT_EQ(kept[1]["fbid"].asString(), "22");
  EXPECT_TRUE(log_.contains("3 \"fb_roaders\" entries skipped"));
  // An object, a string, a cut-off array and null are each rejected as a whole, giving an empty
  // list rather than a partial one.
  for (const char* bad : {"{}", "\"x\"", "[1,", "null"}) {
    EXPECT_TRUE(Lobby1::parseRoaders(bad).empty()) << bad;
  }
  EXPECT_TRUE(log_.contains("not a JSON array"));
  EXPECT_TRUE(Lobby1::parseRoaders("").empty());
}

// Nine stored entries become eight players, because the second "a" is dropped. Player k stands
// beside node k, so a player who gets no portrait still uses up a node.
TEST_F(MapTest, PortraitsFollowTheirDrawsAndPopWhenThePictureArrives) {
  store().setString(keys::fbid, "500");
  store().setString(keys::fbRoaders,
                    R"([{"userid":"a","fbid":"101"},{"userid":"a","fbid":"102"},{"userid":"me","fbid":"500"},)"
                    R"({"userid":"b","fbid":"../x"},{"userid":"c","fbid":"103"},{"userid":"d","fbid":"104"},)"
                    R"({"userid":"e","fbid":"105"},{"userid":"f","fbid":"106"},{"userid":"g","fbid":"107"}])");
  for (const char* id : {"500", "101", "103", "104", "105", "106", "107"}) cachePicture(id);
  // The generator is seeded twice: once to work out the expected draws here, once so that the
  // lobby repeats the same sequence. An extra draw before or between the portraits would shift all
  // later results.
  srand48(2024);
  std::vector<int> expect;  // per kept player: -1 no draw, else the draw
  for (const char* id : {"101", "500", "../x", "103", "104", "105", "106", "107"}) {
    // The player's own id takes no draw, but the malformed "../x" does. A draw shows the portrait
    // unless its two low bits are both zero, so about three times in four.
    if (std::string(id) == "500") expect.push_back(-1);
    else expect.push_back((lrand48() & 3) != 0 ? 1 : 0);
  }
  srand48(2024);
  Lobby1* lobby = enterLobby();
  ASSERT_EQ(lobby->getRoaders().size(), 8u);
  EXPECT_EQ(lobby->getPortraitDraws(), expect);
  for (int k = 0; k < 8; ++k) {
    // Index 2 is "../x", which may win its draw and still gets no portrait, since its id cannot be
    // used to fetch a picture.
    bool shown = expect[k] == 1 && k != 2;
    Node* portrait = lobby->getPortrait(k);
    ASSERT_EQ(portrait != nullptr, shown) << k;
    if (!portrait) continue;
    // Portraits alternate sides: odd nodes have theirs to the upper right, even nodes to the lower
    // left, with 90 taken off the height in both cases.
    float s = k % 2 ? 100.0f : -100.0f;
    Vec2 at = lobby->getNode(k)->getPosition();
    EXPECT_EQ(portrait->getPosition(), Vec2(at.x + s, at.y + s - 90)) << k;
    if (k > 0) {  // node 0's picture is asked for at once
      EXPECT_FALSE(portrait->isVisible()) << k;
      EXPECT_EQ(portrait->getScale(), 0.0f) << k;
    }
    auto* photo = static_cast<CCSpriteX*>(portrait->getChildByName("photo"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->getFileName(), lobby->getRoaders()[k]["fbid"].asString());
    EXPECT_EQ(photo->getPosition(), Vec2(75, 180 * 0.6f + 2.5f));
  }
  // Each picture is fetched after k × 0.1 s (here from the cache), then the portrait fades in
  // over 0.3 s and pops for 0.78 s.
  bool popped = false;
  for (int k = 1; k < 8 && !popped; ++k) {
    Node* portrait = lobby->getPortrait(k);
    if (!portrait) continue;
    popped = true;
    // The target is an absolute time, so what has already elapsed is subtracted. For k = 3 this
    // stops at 0.32 s, just after the fetch at 0.3 s. Only the first portrait found is timed,
    // because later ones would already be under way.
    advance(0.1 * k + 0.02 - director()->getTotalTime());
    EXPECT_TRUE(portrait->isVisible()) << k;
    advance(0.8);
    EXPECT_EQ(portrait->getOpacity(), 255) << k;
    EXPECT_FLOAT_EQ(portrait->getScale(), 1.0f) << k;
  }
  EXPECT_TRUE(popped) << "the seed gives portraits after node 0";
}

// The lobby opens at offset 0 and jumps after 0.1 s: nothing has moved at 0.08 s, and at 0.13 s
// node 20 sits in the middle.
TEST_F(MapTest, CurrentNodeComesToTheCentreAfterATenthOfASecond) {
  setCurrent(20);
  Lobby1* lobby = enterLobby();
  EXPECT_EQ(lobby->getMapOffset(), 0.0f);
  advance(0.08);
  EXPECT_EQ(lobby->getMapOffset(), 0.0f);
  advance(0.05);
  // 960 is half the screen width and 8435 + 200 the node's place on the map, giving -7675.
  EXPECT_FLOAT_EQ(lobby->getMapOffset(), 960 - (8435 + 200));
  setCurrent(2);
  lobby = enterLobby();
  advance(0.2);
  EXPECT_EQ(lobby->getMapOffset(), 0.0f) << "in view already";
  setCurrent(61);
  lobby = enterLobby();
  advance(0.2);
  // 960 - 26200 = -25240, still inside the limit of -25920, so even this late node can be centred
  // exactly.
  EXPECT_FLOAT_EQ(lobby->getMapOffset(), 960 - (26000 + 200));
  EXPECT_GE(lobby->getMapOffset(), lobby->minMapOffset());
}

// The card is created hidden on the current node. At 1.05 s it is about 0.05 s into a one-second
// fade, roughly 13 of 255, hence the loose bound of 40.
TEST_F(MapTest, CurrentCardShowsAtOneSecondAndIsOpaqueAtTwo) {
  setCurrent(1);
  Lobby1* lobby = enterLobby();
  Sprite* card = lobby->getCurrentCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->getPosition(), lobby->getNode(1)->getPosition() + Vec2(-2, 6));
  advance(0.95);
  EXPECT_FALSE(card->isVisible());
  advance(0.1);
  EXPECT_TRUE(card->isVisible());
  EXPECT_LT(card->getOpacity(), 40);
  advance(1.0);
  EXPECT_EQ(card->getOpacity(), 255);
}

TEST_F(MapTest, OffsetComesFromPlpxClampedAndFinite) {
  struct Case {
    float stored;
    float expect;
  };
  // Offsets run from -25920 to 0. Finite values outside that range move to the nearer end, while
  // NaN and infinity are replaced by 0 and logged. The offset is read before time advances, so the
  // automatic centring cannot interfere.
  for (Case c : {Case{-5000, -5000}, Case{250, 0}, Case{-1e9f, -25920}, Case{NAN, 0}, Case{INFINITY, 0}}) {
    store().setFloat(keys::plpx, c.stored);
    Lobby1* lobby = enterLobby();
    EXPECT_FLOAT_EQ(lobby->getMapOffset(), c.expect) << c.stored;
  }
  EXPECT_TRUE(log_.contains("\"plpx\" is not a finite number"));
}

// The offset has to be stored before the scene changes, because the lobby that is entered
// afterwards is a new object and knows the old position only from the store.
TEST_F(MapTest, LeavingForAMachineKeepsTheOffsetForTheReturn) {
  setCurrent(1);
  Lobby1* lobby = enterLobby();
  lobby->setMapOffset(-3000);
  frame();
  ASSERT_TRUE(tapNode(lobby->getNode(1)));
  EXPECT_EQ(store().getInt(keys::taskid, -1), 1);
  EXPECT_EQ(store().getInt(keys::gameid, -1), 1);
  EXPECT_FLOAT_EQ(store().getFloat(keys::plpx, 0), -3000);
  frame();
  EXPECT_FALSE(director()->isInTransition()) << "at once, no fade";
  EXPECT_EQ(director()->getRunningScene()->getName(), "loading-game");
  lobby = enterLobby();  // back from the machine
  EXPECT_FLOAT_EQ(lobby->getMapOffset(), -3000);
}

TEST_F(MapTest, RewardMissionLeavesThroughAFade) {
  setCurrent(3);
  Lobby1* lobby = enterLobby();
  lobby->onGame(3);
  lobby->onGame(3);  // a second press during the fade changes nothing
  EXPECT_EQ(store().getInt(keys::gameid, -1), 1);
  advance(0.5);
  EXPECT_TRUE(director()->isInTransition()) << "a 1 s fade";
  advance(0.7);
  EXPECT_FALSE(director()->isInTransition());
  EXPECT_EQ(director()->getRunningScene()->getName(), "reward-game");
}

// The player is at mission 12, yet the stored task is 4: a machine's button goes back to that
// machine's first mission rather than to current progress.
TEST_F(MapTest, SpinButtonReplaysTheMachineFromItsFirstMission) {
  setCurrent(12);
  Lobby1* lobby = enterLobby();
  // Puts the button at 1870 + 200 in the middle of the screen: -(2070 - 960) = -1110.
  lobby->setMapOffset(-(1870 + 200 - 960));
  frame();
  ASSERT_TRUE(tapNode(lobby->getSpinButton(2)));
  EXPECT_EQ(store().getInt(keys::taskid, -1), 4);
  EXPECT_EQ(store().getInt(keys::gameid, -1), 2);
  frame();
  EXPECT_EQ(director()->getRunningScene()->getName(), "loading-game");
}

}  // namespace
}  // namespace mzo::testing

namespace mzo::testing {
namespace {

TEST_F(MapTest, SpinMissionOpensItsMachineAtOnce) {
  Lobby1* lobby = enterLobby();  // mission 0: type 1
  ASSERT_EQ(line()->getTask(0).type, 1);
  lobby->setMapOffset(-100);
  lobby->onGame(0);
  EXPECT_EQ(store().getInt(keys::gameid, -1), 1);
  // The fallback of 1 cannot be a valid offset, so a missing value would not pass for a stored
  // one.
  EXPECT_FLOAT_EQ(store().getFloat(keys::plpx, 1), -100);
  frame();
  EXPECT_FALSE(director()->isInTransition());
  EXPECT_EQ(director()->getRunningScene()->getName(), "loading-game");
}

}  // namespace
}  // namespace mzo::testing
